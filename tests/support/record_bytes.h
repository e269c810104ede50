// Helpers for tests and tools that look at the modeller's record arrays on any
// platform: the three arrays as one mesh, byte-wise comparison, float bit casts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mesh_records.h"

/// A mesh as the modeller holds it: the vertex, face and bound-record arrays.
struct RecordMesh {
    std::vector<VertexRecord> Vertices;
    std::vector<FaceRecord> Faces;
    std::vector<LinkRecord> Links;
};

/// The size bytes at data, as a vector (empty for size 0, data may then be null).
inline std::vector<unsigned char> BytesOf(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    return size == 0 ? std::vector<unsigned char>() : std::vector<unsigned char>(bytes, bytes + size);
}

template <typename Record>
std::vector<unsigned char> BytesOf(const std::vector<Record>& records) {
    return BytesOf(records.data(), records.size() * sizeof(Record));
}

/// Byte-wise equality of two record arrays: NaN payloads and -0 count as
/// written, which is what "unchanged" means for the modeller's records.
template <typename Record>
bool SameBytes(const std::vector<Record>& a, const std::vector<Record>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Record)) == 0);
}

inline bool SameBytes(const RecordMesh& a, const RecordMesh& b) {
    return SameBytes(a.Vertices, b.Vertices) && SameBytes(a.Faces, b.Faces) && SameBytes(a.Links, b.Links);
}

inline uint32_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

inline float FloatFromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}
