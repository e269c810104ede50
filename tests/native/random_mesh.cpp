/*
 * Generates random meshes and settings that aim at the hard spots of a merge: ties at the
 * threshold, duplicates, non-finite values, huge coordinates and crowded cells. One generator
 * builds clustered lattice meshes; the other either distorts such a mesh or builds its own extreme
 * one. Faces and links are added last because they need the final vertex count. All draws come
 * from the caller's engine, so adding or reordering a draw changes every case that follows from
 * the same seed.
 */
#include "random_mesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

uint32_t Bits(std::mt19937_64& rng) { return uint32_t(rng()); }

// Uniform over 0 to limit - 1. The limit must be at least 1, or the bounds are reversed.
int32_t Below(std::mt19937_64& rng, int32_t limit) {
    return int32_t(std::uniform_int_distribution<int64_t>(0, int64_t(limit) - 1)(rng));
}

bool Chance(std::mt19937_64& rng, double p) { return std::bernoulli_distribution(p)(rng); }

}  // namespace

// Returns 0.1 or a whole number from 1 to 500. The nested ranges favour small distances: values
// from 1 to 5 come up in about 28 percent of draws.
float RandomDialogDistance(std::mt19937_64& rng) {
    switch (Below(rng, 4)) {
        case 0: return 0.1f;
        case 1: return float(1 + Below(rng, 5));
        case 2: return float(1 + Below(rng, 50));
        default: return float(1 + Below(rng, 500));
    }
}

// Needs max_vertices of at least 1. Vertices are scattered one lattice step around shared cluster
// centres, so near and coincident points are common even in small meshes.
RandomMeshCase MakeRandomMeshCase(std::mt19937_64& rng, int32_t max_vertices) {
    RandomMeshCase c;
    c.Settings.Distance = RandomDialogDistance(rng);
    c.Settings.MiddlePoint = Below(rng, 2);

    const int32_t n = 1 + Below(rng, max_vertices);
    // Positions are lattice points times a unit, so that many pairs lie at
    // exactly the threshold (unit = threshold, or a simple fraction of it);
    // a jitter breaks some of the ties.
    const float units[] = {c.Settings.Distance, c.Settings.Distance * 0.5f, c.Settings.Distance / 3.0f, 1.0f, 0.1f, c.Settings.Distance * 1.5f};
    // With distance 6 and the half unit 3, points two steps apart lie exactly at the threshold.
    // The unit of 1.5 times the distance puts even direct neighbours out of reach.
    const float unit = units[Below(rng, 6)];
    const int32_t span = 1 + Below(rng, Chance(rng, 0.5) ? 4 : 40);
    const double jitter = Chance(rng, 0.5) ? 0.0 : double(c.Settings.Distance) * (Chance(rng, 0.5) ? 1e-7 : 0.3);
    const float scales[] = {1.0f, 1.0f, 1.0f, 1e-30f, 1e30f, 3e37f};
    // The scale changes positions but not the threshold: 1e-30 collapses the mesh to almost one
    // point, while 3e37 can overflow to infinity, so non-finite coordinates can occur even when
    // nonfinite_p is 0.
    const float scale = Chance(rng, 0.9) ? 1.0f : scales[Below(rng, 6)];
    // Near a million, float32 steps are up to 0.0625 wide, so an offset coarsens small spacings
    // such as 0.1.
    const float offset = Chance(rng, 0.8) ? 0.0f : float(Below(rng, 2000000) - 1000000);
    const double select_p = Chance(rng, 0.5) ? 1.0 : std::uniform_real_distribution<double>(0.0, 1.0)(rng);
    const double nonfinite_p = Chance(rng, 0.8) ? 0.0 : 0.05;
    const int32_t clusters = 1 + Below(rng, 1 + n / 4);

    // A normal distribution needs a positive deviation. The 1.0 only satisfies that; noise is not
    // drawn when jitter is 0.
    std::normal_distribution<double> noise(0.0, jitter > 0 ? jitter : 1.0);
    std::vector<int32_t> cluster_x(static_cast<size_t>(clusters)), cluster_y(static_cast<size_t>(clusters)),
        cluster_z(static_cast<size_t>(clusters));
    for (int32_t k = 0; k < clusters; ++k) {
        cluster_x[size_t(k)] = Below(rng, 2 * span + 1) - span;
        cluster_y[size_t(k)] = Below(rng, 2 * span + 1) - span;
        cluster_z[size_t(k)] = Chance(rng, 0.3) ? 0 : Below(rng, 2 * span + 1) - span;
    }
    const float special[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max(),
                             -std::numeric_limits<float>::max()};

    for (int32_t k = 0; k < n; ++k) {
        const size_t cl = size_t(Below(rng, clusters));
        float p[3];
        const int32_t lattice[3] = {cluster_x[cl] + Below(rng, 3) - 1, cluster_y[cl] + Below(rng, 3) - 1,
                                    cluster_z[cl] + (Chance(rng, 0.5) ? 0 : Below(rng, 3) - 1)};
        for (int a = 0; a < 3; ++a) {
            double v = double(lattice[a]) * unit;
            if (jitter > 0 && Chance(rng, 0.5)) {
                v += noise(rng);
            }
            p[a] = float(v) * scale + offset;
            if (nonfinite_p > 0 && Chance(rng, nonfinite_p)) {
                p[a] = special[Below(rng, 5)];
            }
        }
        VertexRecord v = MakeVertex(p[0], p[1], p[2], 0, 0);
        v.HostField[0] = Bits(rng);
        v.HostField[1] = Chance(rng, 0.2) ? 0x7F800001u : Bits(rng);
        // About one in ten selected vertices gets a random flag value. The OR with 1 keeps it
        // nonzero, and it may be negative.
        v.Selected = Chance(rng, select_p) ? (Chance(rng, 0.9) ? 1 : int32_t(Bits(rng) | 1u)) : 0;
        c.Mesh.Vertices.push_back(v);
    }

    AddRandomFacesAndLinks(rng, &c);
    return c;
}

// Call this once the vertices are in place, with at least one present, since indices are drawn
// below their count. It appends 1 to 2n faces, whose corners may repeat, and 0 to 2n links.
void AddRandomFacesAndLinks(std::mt19937_64& rng, RandomMeshCase* c) {
    const int32_t n = int32_t(c->Mesh.Vertices.size());
    const int32_t m = 1 + Below(rng, 2 * n);
    for (int32_t f = 0; f < m; ++f) {
        FaceRecord face = MakeFace(Below(rng, n), Below(rng, n), Below(rng, n));
        face.HostField[0] = Bits(rng);
        face.HostField[1] = Bits(rng);
        c->Mesh.Faces.push_back(face);
    }
    const int32_t g = Below(rng, 2 * n + 1);
    for (int32_t l = 0; l < g; ++l) {
        LinkRecord link = MakeLink(Below(rng, n));
        for (uint32_t& h : link.HostField) {
            h = Bits(rng);
        }
        c->Mesh.Links.push_back(link);
    }
}

namespace {

// A coordinate far from an ordinary mesh, up to the float32 limits.
float FarCoordinate(std::mt19937_64& rng) {
    const float far[] = {1e8f, 1e10f, 1e20f, 3.4e38f, std::numeric_limits<float>::max(), 1e30f};
    const float v = far[Below(rng, 6)];
    return Chance(rng, 0.5) ? v : -v;
}

// Coordinates about where the search index's keys stop being cell numbers
// (2^24 cells of 1.25 to 20 times the reach), or near the float32 limits, a
// few float32 steps apart, so that equal and neighbouring values meet.
float HugeCoordinate(std::mt19937_64& rng, float distance) {
    const double cells[] = {1.25, 2.5, 5.0, 10.0, 20.0};
    double base;
    switch (Below(rng, 3)) {
        case 0: base = 16777216.0 * cells[Below(rng, 5)] * double(distance) * (1.0 + 1e-6); break;
        case 1: base = double(std::numeric_limits<float>::max()); break;
        default: base = std::ldexp(1.0, 20 + Below(rng, 108)); break;
    }
    float v = float(base);
    // Walks up to three float steps from the base, outward for positive counts and towards 0 for
    // negative ones. Stepping towards the maximum, not infinity, keeps the value finite.
    for (int32_t steps = Below(rng, 7) - 3; steps != 0; steps += steps > 0 ? -1 : 1) {
        v = std::nextafter(v, steps > 0 ? std::numeric_limits<float>::max() : 0.0f);
    }
    return Chance(rng, 0.5) ? v : -v;
}

}  // namespace

// Needs max_vertices of at least 8: the second kind draws 8 or more vertices, and the smallest
// cube in the third has 2 * 2 * 2 points.
RandomMeshCase MakeHostileMeshCase(std::mt19937_64& rng, int32_t max_vertices) {
    switch (Below(rng, 3)) {
        case 0: {
            // An ordinary case with a few of its vertices flung far away.
            RandomMeshCase c = MakeRandomMeshCase(rng, max_vertices);
            const int32_t n = int32_t(c.Mesh.Vertices.size());
            for (int32_t k = 1 + Below(rng, 3); k > 0; --k) {
                VertexRecord& v = c.Mesh.Vertices[size_t(Below(rng, n))];
                // An unselected vertex takes no part in joining, so the flung one is selected to
                // make its far position matter.
                v.Selected = 1;
                v.X = FarCoordinate(rng);
                if (Chance(rng, 0.5)) v.Y = FarCoordinate(rng);
                if (Chance(rng, 0.5)) v.Z = FarCoordinate(rng);
            }
            return c;
        }
        case 1: {
            // Huge coordinates mixed with ordinary ones: some axes huge and
            // shared, the others a lattice at the threshold.
            RandomMeshCase c;
            c.Settings.Distance = RandomDialogDistance(rng);
            c.Settings.MiddlePoint = Below(rng, 2);
            const int32_t n = 8 + Below(rng, max_vertices - 7);
            const float huge[3] = {HugeCoordinate(rng, c.Settings.Distance), HugeCoordinate(rng, c.Settings.Distance),
                                   HugeCoordinate(rng, c.Settings.Distance)};
            for (int32_t k = 0; k < n; ++k) {
                float p[3];
                for (int a = 0; a < 3; ++a) {
                    if (Chance(rng, 0.3)) {
                        p[a] = float(Below(rng, 5)) * c.Settings.Distance * (Chance(rng, 0.5) ? 1.0f : 0.5f);
                    } else {
                        float v = huge[a];
                        // Moves up to two float steps towards 0 from the shared value, so that
                        // vertices on this axis are equal or direct float neighbours.
                        for (int32_t steps = Below(rng, 3); steps > 0; --steps) {
                            v = std::nextafter(v, 0.0f);
                        }
                        p[a] = Chance(rng, 0.1) ? HugeCoordinate(rng, c.Settings.Distance) : v;
                    }
                }
                VertexRecord v = MakeVertex(p[0], p[1], p[2], Chance(rng, 0.9) ? 1 : 0, uint32_t(k));
                v.HostField[0] = Bits(rng);
                c.Mesh.Vertices.push_back(v);
            }
            AddRandomFacesAndLinks(rng, &c);
            return c;
        }
        default: {
            // A cube of points spaced just over (or exactly at) the threshold,
            // in lattice order or shuffled: cells fill up and must narrow.
            RandomMeshCase c;
            c.Settings.Distance = RandomDialogDistance(rng);
            c.Settings.MiddlePoint = Below(rng, 2);
            // At 1.01 no two points are within reach and all survive, which keeps cells crowded;
            // at 1.0 direct neighbours sit at the threshold, give or take rounding.
            const float spacing = c.Settings.Distance * (Chance(rng, 0.7) ? 1.01f : 1.0f);
            int32_t side = 2;
            while ((side + 1) * (side + 1) * (side + 1) <= max_vertices) ++side;
            // The loop found the largest cube that fits, and this picks a side from 2 up to it.
            // With max_vertices 100 the largest side is 4, so the mesh has 8, 27 or 64 points.
            side = 2 + Below(rng, side - 1);
            for (int32_t z = 0; z < side; ++z) {
                for (int32_t y = 0; y < side; ++y) {
                    for (int32_t x = 0; x < side; ++x) {
                        VertexRecord v = MakeVertex(float(x) * spacing, float(y) * spacing, float(z) * spacing, 1,
                                                    uint32_t(c.Mesh.Vertices.size()));
                        v.HostField[0] = Bits(rng);
                        c.Mesh.Vertices.push_back(v);
                    }
                }
            }
            if (Chance(rng, 0.5)) {
                std::shuffle(c.Mesh.Vertices.begin(), c.Mesh.Vertices.end(), rng);
            }
            AddRandomFacesAndLinks(rng, &c);
            return c;
        }
    }
}
