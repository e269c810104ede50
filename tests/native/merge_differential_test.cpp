// The fast merge against the step-by-step reference on many random meshes:
// every output byte must agree, and the outputs must be consistent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

#include "random_mesh.h"

namespace {

void ExpectSameOutcome(const RandomMeshCase& c, const MergeOutcome& fast, const MergeOutcome& literal,
                       uint64_t seed) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", distance " + std::to_string(c.Settings.Distance) + ", middle " +
                 std::to_string(c.Settings.MiddlePoint) + ", vertices " + std::to_string(c.Mesh.Vertices.size()));
    ASSERT_EQ(fast.Result.VertexCount, literal.Result.VertexCount);
    ASSERT_EQ(fast.Result.LinkCount, literal.Result.LinkCount);
    ASSERT_EQ(fast.Result.RemovedCount, literal.Result.RemovedCount);
    ASSERT_EQ(fast.Removed, literal.Removed);
    ASSERT_EQ(fast.NewIndex, literal.NewIndex);
    ASSERT_TRUE(SameBytes(fast.Mesh.Vertices, literal.Mesh.Vertices));
    ASSERT_TRUE(SameBytes(fast.Mesh.Faces, literal.Mesh.Faces));
    ASSERT_TRUE(SameBytes(fast.Mesh.Links, literal.Mesh.Links));
}

void ExpectConsistent(const RandomMeshCase& c, const MergeOutcome& out) {
    const int32_t n = int32_t(c.Mesh.Vertices.size());
    const int32_t left = out.Result.VertexCount;
    ASSERT_EQ(left, n - out.Result.RemovedCount);
    int32_t removed = 0;
    for (int32_t k = 0; k < n; ++k) {
        ASSERT_TRUE(out.Removed[size_t(k)] == 0 || out.Removed[size_t(k)] == 1);
        ASSERT_GE(out.NewIndex[size_t(k)], 0);
        ASSERT_LT(out.NewIndex[size_t(k)], left);
        const VertexRecord& v = c.Mesh.Vertices[size_t(k)];
        const bool finite = std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
        if (out.Removed[size_t(k)] != 0) {
            ++removed;
            ASSERT_NE(v.Selected, 0);
            ASSERT_TRUE(finite);
        } else if (v.Selected == 0 || !finite) {
            // Unselected and non-finite vertices come back untouched.
            ASSERT_EQ(std::memcmp(&out.Mesh.Vertices[size_t(out.NewIndex[size_t(k)])], &v, sizeof(v)), 0);
        }
    }
    ASSERT_EQ(removed, out.Result.RemovedCount);
    for (const FaceRecord& f : out.Mesh.Faces) {
        for (int32_t corner : {f.V0, f.V1, f.V2}) {
            ASSERT_TRUE(corner >= 0 && corner < left);
        }
    }
    for (const LinkRecord& l : out.Mesh.Links) {
        ASSERT_TRUE(l.Vertex >= 0 && l.Vertex < left);
    }
}

void ExpectAgreement(const RandomMeshCase& c, uint64_t seed) {
    const MergeOutcome fast = RunFastMerge(c.Mesh, c.Settings);
    const MergeOutcome literal = RunLiteralMerge(c.Mesh, c.Settings);
    ExpectSameOutcome(c, fast, literal, seed);
    ExpectConsistent(c, fast);
}

using CaseMaker = RandomMeshCase (*)(std::mt19937_64&, int32_t);

void RunCases(CaseMaker make, uint64_t first_seed, int cases, int32_t max_vertices) {
    for (int k = 0; k < cases; ++k) {
        const uint64_t seed = first_seed + uint64_t(k);
        std::mt19937_64 rng(seed);
        ExpectAgreement(make(rng, max_vertices), seed);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

TEST(MergeDifferential, SmallMeshesAgreeByteForByte) { RunCases(MakeRandomMeshCase, 1, 20000, 60); }

TEST(MergeDifferential, MediumMeshesAgreeByteForByte) { RunCases(MakeRandomMeshCase, 1000000, 2000, 1500); }

// Far stray vertices, coordinates near the float32 limits and dense lattices.
TEST(MergeDifferential, SmallHostileShapesAgreeByteForByte) { RunCases(MakeHostileMeshCase, 2000000, 3000, 200); }

TEST(MergeDifferential, MediumHostileShapesAgreeByteForByte) { RunCases(MakeHostileMeshCase, 3000000, 300, 2000); }

// Meshes large enough that every growth path of the search index runs: its
// entries and its cell table grow several times, a kept vertex moves while
// the table is full, and cells narrow step by step down to the narrowest.
struct LargeMesh {
    const char* Name;
    RandomMeshCase (*Make)(int32_t middle_point);
};

// 8000 points, each alone in its cell, then two jittered copies of each in
// shuffled order that join it (moving it, with Middle point on), and one
// vertex far away.
RandomMeshCase WeldedSpreadPoints(int32_t middle_point) {
    std::mt19937_64 rng(77);
    std::uniform_real_distribution<float> jitter(-0.03f, 0.03f);
    RandomMeshCase c;
    c.Settings.Distance = 0.1f;
    c.Settings.MiddlePoint = middle_point;
    std::vector<VertexRecord> copies;
    for (int32_t k = 0; k < 8000; ++k) {
        const float x = float(k % 100) * 3.0f, y = float(k / 100) * 3.0f, z = float(k % 7);
        c.Mesh.Vertices.push_back(MakeVertex(x, y, z, 1, uint32_t(k)));
        for (int copy = 0; copy < 2; ++copy) {
            copies.push_back(MakeVertex(x + jitter(rng), y + jitter(rng), z + jitter(rng), 1, uint32_t(k)));
        }
    }
    std::shuffle(copies.begin(), copies.end(), rng);
    c.Mesh.Vertices.insert(c.Mesh.Vertices.end(), copies.begin(), copies.end());
    c.Mesh.Vertices[12000].X = 1e20f;
    AddRandomFacesAndLinks(rng, &c);
    return c;
}

// A 21 x 21 x 21 lattice spaced 1.01 times the threshold (nothing joins), then
// a few points that each join a lattice point, and one vertex far away.
RandomMeshCase DenseLattice(int32_t middle_point) {
    std::mt19937_64 rng(78);
    RandomMeshCase c;
    c.Settings.Distance = 1.0f;
    c.Settings.MiddlePoint = middle_point;
    for (int32_t z = 0; z < 21; ++z) {
        for (int32_t y = 0; y < 21; ++y) {
            for (int32_t x = 0; x < 21; ++x) {
                c.Mesh.Vertices.push_back(MakeVertex(float(x) * 1.01f, float(y) * 1.01f, float(z) * 1.01f, 1,
                                                     uint32_t(c.Mesh.Vertices.size())));
            }
        }
    }
    c.Mesh.Vertices[4000].Y = -3.4e38f;
    for (int32_t k = 0; k < 500; ++k) {
        const VertexRecord& p = c.Mesh.Vertices[size_t(k) * 17];
        c.Mesh.Vertices.push_back(MakeVertex(p.X + 0.5f, p.Y + 0.5f, p.Z, 1, uint32_t(k)));
    }
    AddRandomFacesAndLinks(rng, &c);
    return c;
}

void PrintTo(const LargeMesh& mesh, std::ostream* os) { *os << mesh.Name; }

class MergeLargeDifferential : public ::testing::TestWithParam<std::tuple<LargeMesh, int32_t>> {};

TEST_P(MergeLargeDifferential, AgreesByteForByte) {
    const RandomMeshCase c = std::get<0>(GetParam()).Make(std::get<1>(GetParam()));
    ExpectAgreement(c, 0);
}

INSTANTIATE_TEST_SUITE_P(
    GrowthPaths, MergeLargeDifferential,
    ::testing::Combine(::testing::Values(LargeMesh{"WeldedSpreadPoints", WeldedSpreadPoints},
                                         LargeMesh{"DenseLattice", DenseLattice}),
                       ::testing::Values(0, 1)),
    [](const ::testing::TestParamInfo<std::tuple<LargeMesh, int32_t>>& info) {
        return std::string(std::get<0>(info.param).Name) +
               (std::get<1>(info.param) != 0 ? "_MiddlePointOn" : "_MiddlePointOff");
    });

}  // namespace
