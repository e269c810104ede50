// Deterministic random meshes, the same bytes on every platform, so that the
// native build of the merge core and the Windows module can be compared on
// identical input. Only integer arithmetic and exact float conversions are
// used to make them.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "mesh_records.h"

namespace random_mesh {

/// 32-bit xorshift generator with a fixed seed per case.
class Generator {
public:
    explicit Generator(uint32_t seed) : state_(seed * 2654435761u + 0x9E3779B9u) {
        if (state_ == 0) {
            state_ = 1;
        }
    }
    uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    /// Uniform-ish value in 0 .. bound-1.
    uint32_t Below(uint32_t bound) { return Next() % bound; }

private:
    uint32_t state_;
};

/// One comparison case: the mesh, and what the user confirms in the dialog.
struct Case {
    int32_t Index = 0;
    const char* DistanceText = "5";
    int32_t MiddlePoint = 1;
    std::vector<VertexRecord> Vertices;
    std::vector<FaceRecord> Faces;
    std::vector<LinkRecord> Links;
};

constexpr int32_t kCaseCount = 52;
/// Cases from this one on are large meshes in no spatial order without
/// Middle point, which the merge settles in cell order.
constexpr int32_t kFirstScatteredCase = 48;

inline float FloatFromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

/// A coordinate on a coarse lattice (so that vertices coincide and lie at
/// exact distances), with a small jitter, now and then a non-finite value.
inline float Coordinate(Generator& random, int32_t spread, bool odd_values) {
    if (odd_values && random.Below(40) == 0) {
        const uint32_t pick = random.Below(3);
        return FloatFromBits(pick == 0 ? 0x7FC00000u : pick == 1 ? 0x7F800000u : 0xFF800000u);
    }
    const int32_t lattice = static_cast<int32_t>(random.Below(static_cast<uint32_t>(2 * spread + 1))) - spread;
    const int32_t jitter = random.Below(3) == 0 ? static_cast<int32_t>(random.Below(201)) - 100 : 0;
    return static_cast<float>(lattice) * 0.5f + static_cast<float>(jitter) * 0.01f;
}

inline Case MakeCase(int32_t index) {
    static const char* const kDistanceTexts[] = {"1", "2", "5", "40", "0.5", "500", "abc", "3", " 12xyz", "-8"};
    Generator random(static_cast<uint32_t>(index) + 1u);
    Case c;
    c.Index = index;
    c.DistanceText = kDistanceTexts[random.Below(sizeof kDistanceTexts / sizeof kDistanceTexts[0])];
    c.MiddlePoint = static_cast<int32_t>(random.Below(2));
    const bool odd_values = random.Below(4) == 0;
    const bool scattered = index >= kFirstScatteredCase;
    if (scattered) {
        c.DistanceText = random.Below(2) == 0 ? "0.5" : "1";
        c.MiddlePoint = 0;
    }
    const int32_t n = scattered ? 6000 + static_cast<int32_t>(random.Below(4000))
                                : 1 + static_cast<int32_t>(random.Below(index < 8 ? 12 : 400));
    const int32_t m = 1 + static_cast<int32_t>(random.Below(static_cast<uint32_t>(2 * n + 4)));
    const int32_t g = static_cast<int32_t>(random.Below(static_cast<uint32_t>(n + 3)));
    const int32_t spread = scattered ? 60 : 2 + static_cast<int32_t>(random.Below(16));
    const uint32_t unselected_share = random.Below(5);  // in fifths

    for (int32_t k = 0; k < n; ++k) {
        VertexRecord v;
        v.X = Coordinate(random, spread, odd_values);
        v.Y = Coordinate(random, spread, odd_values);
        v.Z = Coordinate(random, spread / 4 + 1, odd_values);
        v.HostField[0] = random.Next();
        v.HostField[1] = random.Below(8) == 0 ? 0x7FA00001u : random.Next();  // now and then a signalling NaN
        const uint32_t s = random.Below(5);
        v.Selected = s < unselected_share ? 0 : static_cast<int32_t>(random.Below(3) == 0 ? random.Next() | 1u : 1u);
        c.Vertices.push_back(v);
    }
    for (int32_t k = 0; k < m; ++k) {
        FaceRecord f;
        f.V0 = static_cast<int32_t>(random.Below(static_cast<uint32_t>(n)));
        f.V1 = static_cast<int32_t>(random.Below(static_cast<uint32_t>(n)));
        f.V2 = static_cast<int32_t>(random.Below(static_cast<uint32_t>(n)));
        f.HostField[0] = random.Next();
        f.HostField[1] = random.Next();
        c.Faces.push_back(f);
    }
    for (int32_t k = 0; k < g; ++k) {
        LinkRecord l;
        for (uint32_t& field : l.HostField) {
            field = random.Next();
        }
        l.Vertex = static_cast<int32_t>(random.Below(static_cast<uint32_t>(n)));
        c.Links.push_back(l);
    }
    return c;
}

/// Layout of one case in the reference file, all little-endian int32 and raw
/// records: index, vertex count, face count, link count, removed count, then
/// the vertex, face and link records that were handed back.
struct ResultHeader {
    int32_t Index;
    int32_t VertexCount;
    int32_t FaceCount;
    int32_t LinkCount;
    int32_t RemovedCount;
};

}  // namespace random_mesh
