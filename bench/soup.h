// Triangle soups for the merge benchmarks: every face with its own three
// vertex copies, as an STL import hands them over, all selected, with one
// bound record per vertex.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "mesh_loader.h"
#include "mesh_records.h"
#include "near_point_merge.h"

struct Soup {
    std::vector<VertexRecord> Vertices;
    std::vector<FaceRecord> Faces;
    std::vector<LinkRecord> Links;
    /// Distinct mesh points the soup's corners were copied from: what a weld
    /// at a tiny distance would leave.
    size_t SourcePoints = 0;
};

/// The arrays one merge works on: a copy of a soup plus the two work arrays,
/// allocated and touched before any timing. Restore copies the pristine soup
/// back in, so that every timed merge starts from the same input.
struct WorkArrays {
    explicit WorkArrays(const Soup& soup)
        : Vertices(soup.Vertices), Faces(soup.Faces), Links(soup.Links),
          NewIndex(soup.Vertices.size(), 0), Removed(soup.Vertices.size(), 0) {}

    void Restore(const Soup& soup) {
        std::memcpy(Vertices.data(), soup.Vertices.data(), soup.Vertices.size() * sizeof(VertexRecord));
        std::memcpy(Faces.data(), soup.Faces.data(), soup.Faces.size() * sizeof(FaceRecord));
        std::memcpy(Links.data(), soup.Links.data(), soup.Links.size() * sizeof(LinkRecord));
    }

    int32_t VertexCount() const { return int32_t(Vertices.size()); }
    int32_t FaceCount() const { return int32_t(Faces.size()); }
    int32_t LinkCount() const { return int32_t(Links.size()); }

    MeshArrays Arrays() {
        return MeshArrays{Vertices.data(), VertexCount(), Faces.data(), FaceCount(), Links.data(), LinkCount()};
    }

    std::vector<VertexRecord> Vertices;
    std::vector<FaceRecord> Faces;
    std::vector<LinkRecord> Links;
    std::vector<int32_t> NewIndex;
    std::vector<int32_t> Removed;
};

/// Whether two merges of the same soup handed back the same: the counts, the
/// kept vertices and links, every face, and both work arrays, byte for byte.
bool SameMergeOutput(const WorkArrays& a, const MergeResult& a_result, const WorkArrays& b,
                     const MergeResult& b_result);

/// Small deterministic generator (SplitMix64), the same sequence on every
/// platform and standard library.
class SoupRandom {
public:
    explicit SoupRandom(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    /// Uniform in [-1, 1).
    double Signed() { return double(Next() >> 11) * (2.0 / 9007199254740992.0) - 1.0; }

private:
    uint64_t state_;
};

/// Vertex index of soup (its position set): host fields from random,
/// selected, and its own bound record.
void BindSoupVertex(Soup* soup, size_t index, SoupRandom& random);

/// Face f of soup: the vertices 3f, 3f+1, 3f+2, host fields from random.
void CloseSoupFace(Soup* soup, size_t f, SoupRandom& random);

/// The soup of the first max_triangles triangles of mesh (all of them when
/// max_triangles is negative). Positions are scaled and moved so that the
/// mesh's bounding box starts at the origin and its largest side is extent
/// units; each vertex copy then gets its own offset of up to jitter on every
/// axis.
Soup MakeSoup(const IndexedMesh& mesh, int64_t max_triangles, double extent, double jitter, uint64_t seed);

/// A wavy height field over cells x cells squares, two triangles per square,
/// for a soup of 6 * cells^2 vertices.
IndexedMesh MakeHeightField(int32_t cells);
