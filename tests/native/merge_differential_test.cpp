// The fast merge against the step-by-step reference on many random meshes:
// every output byte must agree, and the outputs must be consistent.
#include <gtest/gtest.h>

#include <cmath>

#include "random_mesh.h"

namespace {

void ExpectSameOutcome(const RandomMeshCase& c, const MergeOutcome& fast, const MergeOutcome& literal,
                       uint64_t seed) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", distance " + std::to_string(c.Distance) + ", middle " +
                 std::to_string(c.MiddlePoint) + ", vertices " + std::to_string(c.Mesh.Vertices.size()));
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

void RunCases(uint64_t first_seed, int cases, int32_t max_vertices) {
    for (int k = 0; k < cases; ++k) {
        const uint64_t seed = first_seed + uint64_t(k);
        std::mt19937_64 rng(seed);
        const RandomMeshCase c = MakeRandomMeshCase(rng, max_vertices);
        const MergeOutcome fast = RunFastMerge(c.Mesh, c.Distance, c.MiddlePoint);
        const MergeOutcome literal = RunLiteralMerge(c.Mesh, c.Distance, c.MiddlePoint);
        ExpectSameOutcome(c, fast, literal, seed);
        ExpectConsistent(c, fast);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

TEST(MergeDifferential, SmallMeshesAgreeByteForByte) { RunCases(1, 20000, 60); }

TEST(MergeDifferential, MediumMeshesAgreeByteForByte) { RunCases(1000000, 2000, 1500); }

}  // namespace
