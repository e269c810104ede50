// Triangle soups for the merge benchmarks: every face with its own three
// vertex copies, as an STL import hands them over, all selected, with one
// bound record per vertex.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh_loader.h"
#include "mesh_records.h"

struct Soup {
    std::vector<VertexRecord> Vertices;
    std::vector<FaceRecord> Faces;
    std::vector<LinkRecord> Links;
    /// Distinct mesh points the soup's corners were copied from: what a weld
    /// at a tiny distance would leave.
    size_t SourcePoints = 0;
};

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

/// The soup of the first max_triangles triangles of mesh (all of them when
/// max_triangles is negative). Positions are scaled and moved so that the
/// mesh's bounding box starts at the origin and its largest side is extent
/// units; each vertex copy then gets its own offset of up to jitter on every
/// axis.
Soup MakeSoup(const IndexedMesh& mesh, int64_t max_triangles, double extent, double jitter, uint64_t seed);

/// A wavy height field over cells x cells squares, two triangles per square,
/// for a soup of 6 * cells^2 vertices.
IndexedMesh MakeHeightField(int32_t cells);
