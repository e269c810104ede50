// Pieces every format of the mesh formats module uses: messages that name the
// place, progress reports, the weld as arrays, polygons into triangles, and
// little-endian fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mesh_formats.h"
#include "polygon_triangulation.h"

/// "name:line: what" for text formats (line counted from 1).
std::string LineMessage(const char* name, size_t line, const std::string& what);
/// "name: byte offset N: what" for binary formats.
std::string OffsetMessage(const char* name, uint64_t offset, const std::string& what);
/// "name: what" when no place applies.
std::string FileMessage(const char* name, const std::string& what);

/// Throttled progress reports: Tick costs a comparison until the next MiB.
struct ProgressTicker {
    const MeshProgress* Hook;
    uint64_t Total;
    uint64_t Next;
};
void ProgressStart(ProgressTicker* ticker, const MeshProgress* hook, uint64_t total);
void ProgressReport(ProgressTicker* ticker, uint64_t done);
inline void ProgressTick(ProgressTicker* ticker, uint64_t done) {
    if (ticker->Hook != nullptr && done >= ticker->Next) {
        ProgressReport(ticker, done);
    }
}
/// The closing report, done == total.
void ProgressFinish(ProgressTicker* ticker);

/// 3 when the text starts with a UTF-8 byte-order mark (EF BB BF), else 0:
/// the bytes a text reader skips before its first line.
inline size_t ByteOrderMark(const char* text, size_t size) {
    return size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
}

/// The reader behind ReadStl, ReadObj and ReadPly: parse fills a fresh mesh
/// (named name); on failure the mesh is left empty but for its name.
using MeshParser = bool (*)(const char* text, size_t size, MeshFile* mesh, std::string* error,
                            const MeshProgress* progress);
bool ReadWith(MeshParser parse, const void* data, size_t size, const char* name, MeshFile* mesh, std::string* error,
              const MeshProgress* progress);

/// A checked weld: the caller's arrays, or the identity built here. Its
/// LooseCorners is never null when the mesh has loose corners.
struct WeldView : MeshWeld {
    std::vector<int32_t> Identity;  ///< storage of SourceVertex for the identity
    std::vector<int32_t> Loose;     ///< storage of LooseCorners when worked out here
};

/// Fills view from weld (null: the identity over mesh), working out the new
/// loose corners when the weld gives none. False with a message when an index
/// is out of range or a loose corner's vertex has no known output vertex.
bool ResolveWeld(const MeshFile& mesh, const MeshWeld* weld, WeldView* view, std::string* error);

inline bool KeepsTriangle(const WeldView& view, size_t t) {
    return view.KeepTriangle == nullptr || view.KeepTriangle[t] != 0;
}

/// Polygons gathered while reading, triangulated once all positions are known
/// (a file may list its faces before its vertices).
struct PolygonList {
    std::vector<int32_t> Corners;  ///< vertex index per corner, polygons back to back
    std::vector<uint32_t> Sizes;   ///< corners per polygon
};

/// Triangulates every polygon of list into mesh (Triangles, TrianglePolygon,
/// PolygonCount, PolygonsSplit). corner_of_triangle, when not null, receives
/// for every triangle corner the position of that corner in list.Corners, so
/// that per-corner data can follow. Polygons that cannot be cut into
/// triangles inside them (see TriangulatePolygon) get one warning in
/// mesh->Warnings naming the first and counting the rest.
void TriangulatePolygons(const PolygonList& list, MeshFile* mesh, std::vector<size_t>* corner_of_triangle);

/// "face 3 crosses itself (and 2 more faces do): ...": the warning about
/// crossed polygons that TriangulatePolygon could not cut inside their
/// outline, first (counted from 0) the first of them; what is "face" or
/// "facet".
std::string CrossingWarning(const char* what, size_t first, size_t crossed);

/// The unit normal of a triangle (zero when it has no area), in float.
void TriangleNormal(const float* a, const float* b, const float* c, float* normal);

/// Whether two positions have the same bits.
inline bool SamePosition(const float* a, const float* b) { return std::memcmp(a, b, 3 * sizeof(float)) == 0; }

inline uint32_t LoadU32Le(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline float LoadF32Le(const uint8_t* p) {
    const uint32_t bits = LoadU32Le(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
inline void StoreU32Le(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline void StoreF32Le(uint8_t* p, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    StoreU32Le(p, bits);
}

/// Appends n bytes to out and returns where they start (for filling in place).
inline uint8_t* AppendBytes(std::string* out, size_t n) {
    const size_t at = out->size();
    out->resize(at + n);
    return reinterpret_cast<uint8_t*>(&(*out)[at]);
}
