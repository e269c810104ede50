// The fast merge against the step-by-step reference on many random meshes:
// every output byte must agree, and the outputs must be consistent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

#include "hostile_mesh.h"
#include "merge_outcome_check.h"
#include "random_mesh.h"
#include "sweep_merge.h"

namespace {

void ExpectSameOutcome(const RandomMeshCase& c, const MergeOutcome& fast, const MergeOutcome& literal,
                       uint64_t seed) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", distance " + std::to_string(c.Settings.Distance) + ", middle " +
                 std::to_string(c.Settings.MiddlePoint) + ", vertices " + std::to_string(c.Mesh.Vertices.size()));
    ExpectSameMergeOutcome(fast, literal);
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

using Reference = MergeOutcome (*)(const TestMesh&, const MergeSettings&);

// The merge under test (the fast one unless said) against a reference.
void ExpectAgreement(const RandomMeshCase& c, uint64_t seed, Reference reference = RunLiteralMerge,
                     Reference tested = RunFastMerge) {
    const MergeOutcome out = tested(c.Mesh, c.Settings);
    const MergeOutcome expected = reference(c.Mesh, c.Settings);
    ExpectSameOutcome(c, out, expected, seed);
    ExpectConsistent(c, out);
}

// The sweep reference on a copy of mesh, for meshes too large for the literal one.
MergeOutcome RunSweepMerge(const TestMesh& input, const MergeSettings& settings) {
    TestMesh mesh = input;
    const size_t n = mesh.Vertices.size();
    std::vector<int32_t> new_index(n, -7), removed(n, -7);
    const MergeResult result = SweepMergeNearPoints(Arrays(mesh), settings, new_index.data(), removed.data());
    mesh.Vertices.resize(size_t(result.VertexCount));
    mesh.Links.resize(size_t(result.LinkCount));
    return MergeOutcome{std::move(mesh), result, std::move(new_index), std::move(removed)};
}

using CaseMaker = RandomMeshCase (*)(std::mt19937_64&, int32_t);

void RunCases(CaseMaker make, uint64_t first_seed, int cases, int32_t max_vertices,
              Reference reference = RunLiteralMerge, Reference tested = RunFastMerge) {
    for (int k = 0; k < cases; ++k) {
        const uint64_t seed = first_seed + uint64_t(k);
        std::mt19937_64 rng(seed);
        ExpectAgreement(make(rng, max_vertices), seed, reference, tested);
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

// The shapes a search grid finds hardest, each class small enough for the
// literal reference: random order, mixed density, aliasing and strided cell
// keys, kept vertices gathered by Middle point, distances below what a cell
// resolves, crowded cells.
struct HostileClass {
    const char* Name;
    CaseMaker Make;
    uint64_t FirstSeed;
};

void PrintTo(const HostileClass& c, std::ostream* os) { *os << c.Name; }

const HostileClass kHostileClasses[] = {
    {"ShuffledSheet", MakeShuffledSheetCase, 10000000},
    {"MultiScaleClusters", MakeMultiScaleClusterCase, 11000000},
    {"ShuffledSoup", MakeShuffledSoupCase, 12000000},
    {"AliasingKeys", MakeAliasingKeyCase, 13000000},
    {"StridedCells", MakeStridedCellCase, 14000000},
    {"Gathering", MakeGatheringCase, 15000000},
    {"TinyDistance", MakeTinyDistanceCase, 16000000},
    {"CrowdedCell", MakeCrowdedCellCase, 17000000},
    {"WalkedCrowd", MakeWalkedCrowdCase, 20000000},
};

std::string HostileClassName(const ::testing::TestParamInfo<HostileClass>& info) { return info.param.Name; }

class MergeHostileClass : public ::testing::TestWithParam<HostileClass> {};

TEST_P(MergeHostileClass, SmallHostileMeshesAgreeByteForByte) {
    RunCases(GetParam().Make, GetParam().FirstSeed, 200, 200);
}

TEST_P(MergeHostileClass, MediumHostileMeshesAgreeByteForByte) {
    RunCases(GetParam().Make, GetParam().FirstSeed + 500000, 12, 2500);
}

// The sweep reference that the large meshes below are checked against agrees
// with the literal one on every shape.
TEST_P(MergeHostileClass, SweepReferenceAgreesWithLiteral) {
    RunCases(GetParam().Make, GetParam().FirstSeed + 900000, 100, 300, RunLiteralMerge, RunSweepMerge);
}

INSTANTIATE_TEST_SUITE_P(GridEdges, MergeHostileClass, ::testing::ValuesIn(kHostileClasses), HostileClassName);

// Crowds of walked kept vertices take more meshes than the table gives each
// class: the queries at one spot, the moves between them and the nodes a
// crowd splits into vary much from mesh to mesh. (Named as the medium
// classes are, so that the valgrind run leaves them out with those.)
TEST(MediumHostileCrowds, ManyMeshesAgreeByteForByte) { RunCases(MakeWalkedCrowdCase, 21000000, 150, 2500); }

// Crowds of 600 kept vertices, more than a list holds below a sub-cell's
// width: they split over their own bounds, and queries at their spot are
// remembered while their answers move. The literal reference's work grows
// with the kept vertices, so it still takes these.
TEST(MediumHostileCrowds, LargeCrowdsAgreeByteForByte) { RunCases(MakeWalkedCrowdCase, 22000000, 40, 12000); }

TEST(SweepReference, AgreesWithLiteralOnRandomAndHostileShapes) {
    RunCases(MakeRandomMeshCase, 18000000, 1000, 100, RunLiteralMerge, RunSweepMerge);
    RunCases(MakeHostileMeshCase, 19000000, 300, 300, RunLiteralMerge, RunSweepMerge);
}

// Meshes large enough that every growth path of the search index runs: its
// entries and its cell table grow several times, a kept vertex moves while
// the table is full, and cells narrow step by step down to the narrowest.
struct LargeMesh {
    const char* Name;
    RandomMeshCase (*Make)(int32_t middle_point);
    Reference Expected;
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

// Large meshes of the hardest shapes, tens of thousands of vertices, so that
// a grid's refinement of crowded regions, re-layout of filled cells and
// growth all run; checked against the sweep reference.
template <CaseMaker Make, uint64_t Seed, int32_t Vertices>
RandomMeshCase LargeHostile(int32_t middle_point) {
    std::mt19937_64 rng(Seed);
    RandomMeshCase c = Make(rng, Vertices);
    c.Settings.MiddlePoint = middle_point;
    return c;
}

// A 200 x 200 sheet spaced 1.001 times the distance in random order, with
// near copies of every tenth point, and one vertex far away.
RandomMeshCase LargeShuffledSheet(int32_t middle_point) {
    std::mt19937_64 rng(79);
    RandomMeshCase c;
    c.Settings.Distance = 1.0f;
    c.Settings.MiddlePoint = middle_point;
    for (int32_t y = 0; y < 200; ++y) {
        for (int32_t x = 0; x < 200; ++x) {
            c.Mesh.Vertices.push_back(MakeVertex(float(x) * 1.001f, float(y) * 1.001f, 0.25f, 1,
                                                 uint32_t(c.Mesh.Vertices.size())));
        }
    }
    for (int32_t k = 0; k < 4000; ++k) {
        const VertexRecord& p = c.Mesh.Vertices[size_t(k) * 10];
        c.Mesh.Vertices.push_back(MakeVertex(p.X + (k % 2 != 0 ? 1.0f : 0.5f), p.Y, p.Z, 1, uint32_t(k)));
    }
    std::shuffle(c.Mesh.Vertices.begin(), c.Mesh.Vertices.end(), rng);
    c.Mesh.Vertices[100].Z = 3e38f;
    AddRandomFacesAndLinks(rng, &c);
    return c;
}

// A 200 x 200 sheet spaced 1.001 times the distance in random order, every
// coordinate within the sorted merge's span (nothing far away), some points
// unselected and one NaN: nothing joins, so with Middle point too the merge
// settles it in cell order. With pairs set, three near copies of sheet
// points come in as well, which join them (with Middle point, the path
// declines at the first and the grid merges).
template <bool kPairs>
RandomMeshCase ShuffledSheetApart(int32_t middle_point) {
    std::mt19937_64 rng(kPairs ? 88 : 87);
    RandomMeshCase c;
    c.Settings.Distance = 1.0f;
    c.Settings.MiddlePoint = middle_point;
    for (int32_t y = 0; y < 200; ++y) {
        for (int32_t x = 0; x < 200; ++x) {
            c.Mesh.Vertices.push_back(MakeVertex(float(x) * 1.001f, float(y) * 1.001f, 0.25f, rng() % 16 != 0 ? 1 : 0,
                                                 uint32_t(c.Mesh.Vertices.size())));
        }
    }
    for (int32_t k = 0; kPairs && k < 3; ++k) {
        const VertexRecord& p = c.Mesh.Vertices[size_t(rng() % 40000)];
        c.Mesh.Vertices.push_back(MakeVertex(p.X, p.Y, p.Z + 0.5f, 1, uint32_t(k)));
    }
    std::shuffle(c.Mesh.Vertices.begin(), c.Mesh.Vertices.end(), rng);
    c.Mesh.Vertices[100].Z = std::nanf("");
    AddRandomFacesAndLinks(rng, &c);
    return c;
}

// At distance 0: 30000 distinct positions whose coordinates are spread
// values, zeros of either sign, subnormals and the float neighbours of
// earlier ones, each followed later, in shuffled order, by two copies (a
// zero's copy may take the other sign, which joins it); the index's table
// grows several times. One vertex far away.
RandomMeshCase ExactCopies(int32_t middle_point) {
    std::mt19937_64 rng(85);
    std::uniform_real_distribution<float> spread(-1000.0f, 1000.0f);
    RandomMeshCase c;
    c.Settings.Distance = 0.0f;
    c.Settings.MiddlePoint = middle_point;
    std::vector<VertexRecord> copies;
    for (int32_t k = 0; k < 30000; ++k) {
        float p[3];
        for (float& v : p) {
            switch (rng() % 5) {
                case 0: v = rng() % 2 != 0 ? 0.0f : -0.0f; break;
                case 1: v = std::ldexp(float(rng() % 64), -149); break;
                case 2:
                    v = k > 0 ? std::nextafter(c.Mesh.Vertices[size_t(rng() % uint64_t(k))].X, 2e3f) : 1.0f;
                    break;
                default: v = spread(rng); break;
            }
        }
        c.Mesh.Vertices.push_back(MakeVertex(p[0], p[1], p[2], 1, uint32_t(k)));
        for (int copy = 0; copy < 2; ++copy) {
            float q[3] = {p[0], p[1], p[2]};
            for (float& v : q) {
                if (v == 0.0f && rng() % 2 != 0) v = -v;
            }
            copies.push_back(MakeVertex(q[0], q[1], q[2], 1, uint32_t(k)));
        }
    }
    std::shuffle(copies.begin(), copies.end(), rng);
    c.Mesh.Vertices.insert(c.Mesh.Vertices.end(), copies.begin(), copies.end());
    c.Mesh.Vertices[40000].Y = -3e38f;
    AddRandomFacesAndLinks(rng, &c);
    return c;
}

// 70000 points in random order, uniform in a slab 264 x 264 x 1 (five layers
// a quarter apart, so that the sweep reference runs along x or y), about one
// to a unit cube, at distance 1: wide enough that most steps jump between
// far cells, so that without Middle point the merge settles its joins in cell
// order. Some unselected, one NaN.
RandomMeshCase ShuffledCloud(int32_t middle_point) {
    std::mt19937_64 rng(86);
    std::uniform_real_distribution<float> side(0.0f, 264.0f);
    RandomMeshCase c;
    c.Settings.Distance = 1.0f;
    c.Settings.MiddlePoint = middle_point;
    for (int32_t k = 0; k < 70000; ++k) {
        const float x = side(rng), y = side(rng), z = 0.25f * float(rng() % 5);
        c.Mesh.Vertices.push_back(MakeVertex(x, y, z, rng() % 16 != 0 ? 1 : 0, uint32_t(k)));
    }
    c.Mesh.Vertices[5000].Z = std::nanf("");
    AddRandomFacesAndLinks(rng, &c);
    return c;
}

void PrintTo(const LargeMesh& mesh, std::ostream* os) { *os << mesh.Name; }

class MergeLargeDifferential : public ::testing::TestWithParam<std::tuple<LargeMesh, int32_t>> {};

TEST_P(MergeLargeDifferential, AgreesByteForByte) {
    const RandomMeshCase c = std::get<0>(GetParam()).Make(std::get<1>(GetParam()));
    ExpectAgreement(c, 0, std::get<0>(GetParam()).Expected);
}

INSTANTIATE_TEST_SUITE_P(
    GrowthPaths, MergeLargeDifferential,
    ::testing::Combine(::testing::Values(LargeMesh{"WeldedSpreadPoints", WeldedSpreadPoints, RunLiteralMerge},
                                         LargeMesh{"DenseLattice", DenseLattice, RunLiteralMerge},
                                         LargeMesh{"ShuffledSheet", LargeShuffledSheet, RunSweepMerge},
                                         LargeMesh{"ShuffledSheetApart", ShuffledSheetApart<false>, RunSweepMerge},
                                         LargeMesh{"ShuffledSheetNearCopies", ShuffledSheetApart<true>,
                                                   RunSweepMerge},
                                         LargeMesh{"MultiScaleClusters",
                                                   LargeHostile<MakeMultiScaleClusterCase, 80, 50000>, RunSweepMerge},
                                         LargeMesh{"Gathering", LargeHostile<MakeGatheringCase, 81, 40000>,
                                                   RunSweepMerge},
                                         LargeMesh{"CrowdedCell", LargeHostile<MakeCrowdedCellCase, 82, 30000>,
                                                   RunSweepMerge},
                                         LargeMesh{"AliasingKeys", LargeHostile<MakeAliasingKeyCase, 83, 40000>,
                                                   RunSweepMerge},
                                         LargeMesh{"WalkedCrowd", LargeHostile<MakeWalkedCrowdCase, 84, 40000>,
                                                   RunSweepMerge},
                                         LargeMesh{"ExactCopies", ExactCopies, RunSweepMerge},
                                         LargeMesh{"ShuffledCloud", ShuffledCloud, RunSweepMerge}),
                       ::testing::Values(0, 1)),
    [](const ::testing::TestParamInfo<std::tuple<LargeMesh, int32_t>>& info) {
        return std::string(std::get<0>(info.param).Name) +
               (std::get<1>(info.param) != 0 ? "_MiddlePointOn" : "_MiddlePointOff");
    });

}  // namespace
