// The merge's search index comes from the program's allocator; this test
// program links one that fails on demand. When it fails, the merge reports it
// and leaves the mesh as it came.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "merge_allocator.h"
#include "random_mesh.h"

namespace {

int g_allocations_left = -1;  // below zero: no limit
int g_live_blocks = 0;
int g_refused = 0;
int g_refuse_only = -1;  // at or above zero: refuse only the allocation of this number
int g_allocations_made = 0;

}  // namespace

void* MergeAllocate(size_t size) {
    if (g_refuse_only >= 0 && g_allocations_made++ == g_refuse_only) {
        ++g_refused;
        return nullptr;
    }
    if (g_allocations_left == 0) {
        ++g_refused;
        return nullptr;
    }
    if (g_allocations_left > 0) {
        --g_allocations_left;
    }
    ++g_live_blocks;
    return std::malloc(size);
}

void MergeDeallocate(void* block) {
    --g_live_blocks;
    std::free(block);
}

namespace {

// Merges a copy of mesh under the allocator's present limits and checks
// what must hold whatever it refused: every block released; on failure the
// vertices as they came; on success the expected mesh. run names the case in
// messages. Returns whether the merge succeeded.
bool MergeChecked(const TestMesh& mesh, const MergeSettings& settings, const MergeOutcome& expected,
                  const std::string& run) {
    TestMesh work = mesh;
    const size_t n = mesh.Vertices.size();
    std::vector<int32_t> new_index(n), removed(n);
    MergeResult result{-1, -1, -1};
    const bool ok = MergeNearPoints(Arrays(work), settings, new_index.data(), removed.data(), &result);
    EXPECT_EQ(g_live_blocks, 0) << run;
    if (!ok) {
        EXPECT_TRUE(SameBytes(work.Vertices, mesh.Vertices)) << run;
        return false;
    }
    work.Vertices.resize(size_t(result.VertexCount));
    work.Links.resize(size_t(result.LinkCount));
    EXPECT_EQ(result.RemovedCount, expected.Result.RemovedCount) << run;
    EXPECT_TRUE(SameBytes(work.Vertices, expected.Mesh.Vertices)) << run;
    EXPECT_TRUE(SameBytes(work.Faces, expected.Mesh.Faces)) << run;
    EXPECT_TRUE(SameBytes(work.Links, expected.Mesh.Links)) << run;
    return true;
}

class MergeAllocation : public ::testing::Test {
protected:
    void TearDown() override {
        g_allocations_left = -1;
        g_refuse_only = -1;
    }
};

// Pairs of vertices that join, at a distance and an offset between the two
// of a pair: the grid's path, and the exact one of distance 0.
struct JoiningPairs {
    const char* Name;
    float Distance;
    float Offset;
};

void PrintTo(const JoiningPairs& p, std::ostream* os) { *os << p.Name; }

class MergeAllocationFailure : public ::testing::TestWithParam<JoiningPairs> {
protected:
    // Lifts the limit again, so that a budget set by one test does not reach the next.
    void TearDown() override { g_allocations_left = -1; }
};

TEST_P(MergeAllocationFailure, EveryFailurePointLeavesMeshUntouchedAndReleasesAll) {
    // A mesh large enough that the search index's tables and entries must
    // grow several times.
    TestMesh mesh;
    for (int k = 0; k < 40000; ++k) {
        mesh.Vertices.push_back(MakeVertex(float(k % 200), float(k / 200), 0, 1, uint32_t(k)));
        mesh.Vertices.push_back(MakeVertex(float(k % 200) + GetParam().Offset, float(k / 200), 0, 1, uint32_t(k)));
        mesh.Faces.push_back(MakeFace(2 * k, 2 * k + 1, 0));
    }
    mesh.Links = {MakeLink(1), MakeLink(0)};
    const size_t n = mesh.Vertices.size();
    const MergeSettings settings{GetParam().Distance, 1};

    bool succeeded = false;
    for (int budget = 0; budget < 64 && !succeeded; ++budget) {
        TestMesh work = mesh;
        std::vector<int32_t> new_index(n), removed(n);
        MergeResult result{-1, -1, -1};
        g_allocations_left = budget;
        succeeded = MergeNearPoints(Arrays(work), settings, new_index.data(), removed.data(), &result);
        EXPECT_EQ(g_live_blocks, 0) << "budget " << budget;
        if (!succeeded) {
            EXPECT_EQ(result.VertexCount, -1);
            EXPECT_TRUE(SameBytes(work.Vertices, mesh.Vertices)) << "budget " << budget;
            EXPECT_TRUE(SameBytes(work.Faces, mesh.Faces));
            EXPECT_TRUE(SameBytes(work.Links, mesh.Links));
        } else {
            EXPECT_EQ(result.RemovedCount, 40000);
            EXPECT_GE(budget, 3) << "the grow path was not reached";
        }
    }
    EXPECT_TRUE(succeeded);
}

INSTANTIATE_TEST_SUITE_P(Paths, MergeAllocationFailure,
                         ::testing::Values(JoiningPairs{"Near", 0.1f, 0.01f}, JoiningPairs{"Exact", 0.0f, 0.0f}),
                         [](const ::testing::TestParamInfo<JoiningPairs>& info) { return info.param.Name; });

// Narrowing the cells of a filling index needs a new table; when it cannot be
// had the merge goes on with the cells it has, and its answer is still exact.
// Any other allocation that fails still fails the merge.
TEST_F(MergeAllocation, CellsThatCannotNarrowKeepTheAnswerExact) {
    TestMesh mesh;
    for (int z = 0; z < 16; ++z) {
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                mesh.Vertices.push_back(MakeVertex(float(x) * 1.01f, float(y) * 1.01f, float(z) * 1.01f, 1,
                                                   uint32_t(mesh.Vertices.size())));
            }
        }
    }
    for (int k = 0; k < 64; ++k) {
        const VertexRecord& p = mesh.Vertices[size_t(k) * 61];
        mesh.Vertices.push_back(MakeVertex(p.X + 0.4f, p.Y, p.Z - 0.4f, 1, uint32_t(k)));
    }
    mesh.Faces = {MakeFace(0, 4096, 4100)};
    mesh.Links = {MakeLink(4097), MakeLink(3)};
    const MergeOutcome literal = RunLiteralMerge(mesh, MergeSettings{1.0f, 1});

    bool tolerated = false;
    bool succeeded = false;
    for (int budget = 0; budget < 64 && !succeeded; ++budget) {
        g_allocations_left = budget;
        g_refused = 0;
        if (!MergeChecked(mesh, MergeSettings{1.0f, 1}, literal, "budget " + std::to_string(budget))) {
            continue;
        }
        tolerated = tolerated || g_refused > 0;
        succeeded = g_refused == 0;
    }
    EXPECT_TRUE(succeeded);
    EXPECT_TRUE(tolerated) << "no budget let the merge succeed without narrowing its cells";
}

// Vertices in no spatial order are first settled in cell order (with Middle
// point on the wider lists: every vertex has neighbours within reach); when
// that path cannot get its storage the grid decides, with the same answer,
// and any failure there still fails the merge untouched.
TEST_F(MergeAllocation, SortedPathThatCannotAllocateLeavesTheAnswerToTheGrid) {
    std::mt19937_64 rng(12);
    std::uniform_real_distribution<float> side(0.0f, 264.0f);
    TestMesh mesh;
    for (int k = 0; k < 70000; ++k) {
        const float x = side(rng), y = side(rng);
        mesh.Vertices.push_back(MakeVertex(x, y, 0.5f, 1, uint32_t(k)));
    }
    mesh.Faces = {MakeFace(0, 1, 2)};
    mesh.Links = {MakeLink(5), MakeLink(0)};
    for (const int32_t middle_point : {0, 1}) {
        const MergeSettings settings{1.0f, middle_point};
        g_refuse_only = -1;
        const MergeOutcome expected = RunFastMerge(mesh, settings);
        ASSERT_GT(expected.Result.RemovedCount, 0);

        // Each allocation in turn refused, the others granted: every one of
        // the sorted path's gives way to the grid, and the answer stays the
        // same.
        int fell_back = 0;
        bool past_every_allocation = false;
        for (int refused = 0; refused < 256 && !past_every_allocation; ++refused) {
            g_refuse_only = refused;
            g_allocations_made = 0;
            g_refused = 0;
            const bool ok = MergeChecked(mesh, settings, expected,
                                         "middle point " + std::to_string(middle_point) + ", refused " +
                                             std::to_string(refused));
            past_every_allocation = g_refused == 0;
            if (ok) {
                fell_back += g_refused;
            }
        }
        g_refuse_only = -1;
        EXPECT_TRUE(past_every_allocation);
        EXPECT_GE(fell_back, 5) << "the sorted path's refused allocations did not give way to the grid";
    }
}

TEST_F(MergeAllocation, InvalidArgumentsAreRefused) {
    VertexRecord v = MakeVertex(0, 0, 0);
    FaceRecord f = MakeFace(0, 0, 0);
    int32_t index = 0, removed = 0;
    MergeResult result{};
    // Enough budget that a false result comes from the arguments and not from a refused
    // allocation.
    g_allocations_left = 100;
    const MergeSettings settings{5, 1};
    EXPECT_FALSE(MergeNearPoints(MeshArrays{&v, -1, &f, 1, nullptr, 0}, settings, &index, &removed, &result));
    EXPECT_FALSE(MergeNearPoints(MeshArrays{&v, 1, &f, -1, nullptr, 0}, settings, &index, &removed, &result));
    EXPECT_FALSE(MergeNearPoints(MeshArrays{&v, 1, &f, 1, nullptr, 1}, settings, &index, &removed, &result));
    EXPECT_FALSE(MergeNearPoints(MeshArrays{nullptr, 1, &f, 1, nullptr, 0}, settings, &index, &removed, &result));
    EXPECT_FALSE(MergeNearPoints(MeshArrays{&v, 1, &f, 1, nullptr, 0}, settings, nullptr, &removed, &result));
    // The same call with every argument valid. A null link array is accepted when its count is 0,
    // while the call above with a count of 1 is refused.
    EXPECT_TRUE(MergeNearPoints(MeshArrays{&v, 1, &f, 1, nullptr, 0}, settings, &index, &removed, &result));
    EXPECT_EQ(g_live_blocks, 0);
}

}  // namespace
