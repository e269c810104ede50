// The merge that settles joins in cell order, on its own: it decides what the
// step-by-step reference decides, on every shape it takes, and declines the
// inputs beyond its bounds rather than answer them slowly or wrongly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "hostile_mesh.h"
#include "random_mesh.h"
#include "sorted_merge.h"
#include "sweep_merge.h"

namespace {

using CaseMaker = RandomMeshCase (*)(std::mt19937_64&, int32_t);

struct Shape {
    const char* Name;
    CaseMaker Make;
    int32_t MaxVertices;
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.Name; }

/// SortedMergePays, and in *many_join (when given) whether it takes the
/// wider lists.
bool TakesSorted(const VertexRecord* vertices, int32_t vertex_count, double distance, bool middle_point,
                 bool* many_join = nullptr) {
    bool many = false;
    const bool takes = SortedMergePays(vertices, vertex_count, distance, middle_point, &many);
    if (many_join != nullptr) {
        *many_join = many;
    }
    return takes;
}

/// Whether a sorted merge with Middle point of n vertices decided what the
/// literal merge walked did: the removed count, flags and new indices, and
/// each kept vertex's moved position (moved, by vertex number), bit for bit.
::testing::AssertionResult SameAsLiteralMiddle(int32_t count, const std::vector<int32_t>& removed,
                                               const std::vector<int32_t>& new_index,
                                               const std::vector<VertexRecord>& moved, const MergeOutcome& walked) {
    if (count != walked.Result.RemovedCount || removed != walked.Removed || new_index != walked.NewIndex) {
        return ::testing::AssertionFailure() << "removed " << count << " against " << walked.Result.RemovedCount
                                             << ", or other flags or new indices";
    }
    for (size_t k = 0; k < moved.size(); ++k) {
        if (removed[k] == 0) {
            const VertexRecord& expected = walked.Mesh.Vertices[size_t(new_index[k])];
            if (!SameBytes(std::vector<float>{moved[k].X, moved[k].Y, moved[k].Z},
                           std::vector<float>{expected.X, expected.Y, expected.Z})) {
                return ::testing::AssertionFailure() << "vertex " << k << " kept elsewhere";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

class SortedMergeShapes : public ::testing::TestWithParam<Shape> {};

// Without Middle point, at every distance the sorted path takes, its removed
// flags and new indices are the reference's; it must take a fair share of the
// cases (some shapes reach past its span or crowd its cells). With Middle
// point it answers the cases where few join, as the reference does, and on
// the wider lists a fair share of every case.
TEST_P(SortedMergeShapes, DecidesAsTheReference) {
    std::mt19937_64 rng(0x5027ull + uint64_t(GetParam().MaxVertices));
    int decided = 0;
    int middle_decided = 0;
    int wide_decided = 0;
    constexpr int kCases = 300;
    for (int c = 0; c < kCases; ++c) {
        RandomMeshCase mc = GetParam().Make(rng, GetParam().MaxVertices);
        mc.Settings.MiddlePoint = 0;
        const double distance = mc.Settings.Distance;
        if (!(distance > 0.0) || std::isinf(distance)) {
            continue;
        }
        const MergeOutcome literal = RunLiteralMerge(mc.Mesh, mc.Settings);
        const size_t n = mc.Mesh.Vertices.size();
        std::vector<int32_t> new_index(n, -7), removed(n, -7);
        const int32_t count =
            DecideSortedMerges(mc.Mesh.Vertices.data(), int32_t(n), distance, false, new_index.data(), removed.data());
        if (count < 0) {
            continue;
        }
        ++decided;
        ASSERT_EQ(count, literal.Result.RemovedCount) << "case " << c;
        ASSERT_EQ(removed, literal.Removed) << "case " << c;
        ASSERT_EQ(new_index, literal.NewIndex) << "case " << c;
        // With Middle point, where few join and on the wider lists, where it
        // answers: the reference's flags, new indices and moved positions;
        // it leaves the vertices as they came where it declines.
        mc.Settings.MiddlePoint = 1;
        const MergeOutcome walked = RunLiteralMerge(mc.Mesh, mc.Settings);
        for (const bool many_join : {false, true}) {
            std::vector<VertexRecord> moved = mc.Mesh.Vertices;
            std::vector<int32_t> middle_index(n, -7), middle_removed(n, -7);
            const int32_t middle = DecideSortedMerges(moved.data(), int32_t(n), distance, true, middle_index.data(),
                                                      middle_removed.data(), many_join);
            if (middle < 0) {
                ASSERT_TRUE(SameBytes(moved, mc.Mesh.Vertices)) << "case " << c;
                continue;
            }
            ++(many_join ? wide_decided : middle_decided);
            ASSERT_TRUE(SameAsLiteralMiddle(middle, middle_removed, middle_index, moved, walked))
                << "case " << c << ", many join " << many_join;
        }
    }
    EXPECT_GT(decided, kCases / 4) << "the sorted path declined nearly every case";
    EXPECT_GT(wide_decided, kCases / 8) << "the wider lists declined nearly every case";
    RecordProperty("MiddlePointDecided", middle_decided);
}

INSTANTIATE_TEST_SUITE_P(Shapes, SortedMergeShapes,
                         ::testing::Values(Shape{"Random", MakeRandomMeshCase, 400},
                                           Shape{"ShuffledSheet", MakeShuffledSheetCase, 1500},
                                           Shape{"MultiScaleClusters", MakeMultiScaleClusterCase, 1500},
                                           Shape{"ShuffledSoup", MakeShuffledSoupCase, 1500},
                                           Shape{"StridedCells", MakeStridedCellCase, 1500},
                                           Shape{"Hostile", MakeHostileMeshCase, 1500},
                                           Shape{"CrowdedCell", MakeCrowdedCellCase, 1500}),
                         [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.Name); });

// Two rows of points along x spaced exactly the distance, the second row
// just over the distance from the first: pairs at exactly the distance join
// (each row's chain joins alternately), pairs just over it never do.
TEST(SortedMerge, PairsAtExactlyTheDistanceJoin) {
    std::vector<VertexRecord> v;
    v.reserve(2000);
    for (int k = 0; k < 1000; ++k) v.push_back(MakeVertex(float(k) * 0.5f, 0, 0));
    for (int k = 0; k < 1000; ++k) v.push_back(MakeVertex(float(k) * 0.5f, std::nextafter(0.5f, 1.0f), 0));
    std::shuffle(v.begin() + 1, v.end(), std::mt19937_64(9));
    RandomMeshCase mc;
    mc.Mesh.Vertices = v;
    mc.Mesh.Faces = {MakeFace(0, 1, 2)};
    mc.Settings = MergeSettings{0.5f, 0};
    const MergeOutcome literal = RunLiteralMerge(mc.Mesh, mc.Settings);
    std::vector<int32_t> new_index(v.size()), removed(v.size());
    ASSERT_EQ(DecideSortedMerges(v.data(), int32_t(v.size()), 0.5, false, new_index.data(), removed.data()),
              literal.Result.RemovedCount);
    EXPECT_EQ(removed, literal.Removed);
    EXPECT_EQ(new_index, literal.NewIndex);
    EXPECT_GT(literal.Result.RemovedCount, 0);
}

// A lattice filled in three dimensions, in random order, as far apart along
// x and z as the distance and one float further along y, at scales that take
// the walk's float test (1) and its exact test alone (2^-60 and 2^60, squares
// beyond what floats hold finely): pairs at exactly the distance join, pairs
// one float over it never do.
class SortedMergeLattice : public ::testing::TestWithParam<int> {};

TEST_P(SortedMergeLattice, JoinsExactlyAtTheDistance) {
    const float scale = std::ldexp(1.0f, GetParam());
    const float distance = 0.5f * scale;
    const float over = std::nextafter(distance, HUGE_VALF);
    std::vector<VertexRecord> v;
    constexpr int kSide = 14;
    for (int x = 0; x < kSide; ++x) {
        for (int y = 0; y < kSide; ++y) {
            for (int z = 0; z < kSide; ++z) {
                v.push_back(MakeVertex(float(x) * distance, float(y) * over, float(z) * distance));
            }
        }
    }
    std::shuffle(v.begin(), v.end(), std::mt19937_64(uint64_t(GetParam() + 100)));
    RandomMeshCase mc;
    mc.Mesh.Vertices = v;
    mc.Mesh.Faces = {MakeFace(0, 1, 2)};
    mc.Settings = MergeSettings{distance, 0};
    const MergeOutcome literal = RunLiteralMerge(mc.Mesh, mc.Settings);
    std::vector<int32_t> new_index(v.size()), removed(v.size());
    ASSERT_EQ(DecideSortedMerges(v.data(), int32_t(v.size()), double(distance), false, new_index.data(), removed.data()),
              literal.Result.RemovedCount);
    EXPECT_EQ(removed, literal.Removed);
    EXPECT_EQ(new_index, literal.NewIndex);
    EXPECT_GT(literal.Result.RemovedCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Scales, SortedMergeLattice, ::testing::Values(0, -60, 60),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("Unit")
                                                    : info.param < 0 ? std::string("Tiny") : std::string("Huge");
                         });

struct Declined {
    const char* Name;
    std::vector<VertexRecord> (*Points)();
    double Distance;
    bool MiddlePoint;
};

void PrintTo(const Declined& d, std::ostream* os) { *os << d.Name; }

class SortedMergeDeclines : public ::testing::TestWithParam<Declined> {};

TEST_P(SortedMergeDeclines, LeavesTheMergeToTheGrid) {
    std::vector<VertexRecord> v = GetParam().Points();
    std::vector<int32_t> new_index(v.size()), removed(v.size());
    EXPECT_EQ(DecideSortedMerges(v.data(), int32_t(v.size()), GetParam().Distance, GetParam().MiddlePoint,
                                 new_index.data(), removed.data()),
              -1);
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, SortedMergeDeclines,
    ::testing::Values(
        // Cell numbers beyond 2^30.
        Declined{"CellsTooFarOut",
                 [] { return std::vector<VertexRecord>{MakeVertex(0, 0, 0), MakeVertex(2e3f, 0, 0)}; }, 1e-6, false},
        // 2^22 cells along every axis: keys of 66 bits.
        Declined{"KeysTooWide",
                 [] { return std::vector<VertexRecord>{MakeVertex(0, 0, 0), MakeVertex(4.2e6f, 4.2e6f, 4.2e6f)}; },
                 1.0, false},
        // Every point in one cell, with Middle point: the walk would test
        // every pair (without it the cell is set apart).
        Declined{"CrowdedCellsWithMiddlePoint",
                 [] {
                     std::vector<VertexRecord> v;
                     v.reserve(100);
                     for (int k = 0; k < 100; ++k) v.push_back(MakeVertex(0.001f * float(k), 0, 0));
                     return v;
                 },
                 1.0, true}),
    [](const ::testing::TestParamInfo<Declined>& info) { return std::string(info.param.Name); });

// The sweep reference's flags, new indices and removed count for points v at
// distance 1, without Middle point.
struct Swept {
    std::vector<int32_t> Removed, NewIndex;
    int32_t Count;
};

Swept SweepAtUnitDistance(const std::vector<VertexRecord>& v) {
    std::vector<VertexRecord> swept = v;
    FaceRecord face = MakeFace(0, 1, 2);
    const MeshArrays arrays{swept.data(), int32_t(swept.size()), &face, 1, nullptr, 0};
    Swept out{std::vector<int32_t>(v.size()), std::vector<int32_t>(v.size()), 0};
    out.Count = SweepMergeNearPoints(arrays, MergeSettings{1.0f, 0}, out.NewIndex.data(), out.Removed.data())
                    .RemovedCount;
    return out;
}

// A band 131,000 cells long and 6 wide and high in random order, enough
// points that the sort moves them into buckets by its top digit first and
// sorts each bucket apart: the bucket of one stretch holds points on one
// line only (their keys share the lowest digit, so it skips that pass), one
// holds a single point, two none. Once alone (32-bit keys, three passes)
// and once with a point far above (64-bit keys, four passes, so that a
// bucket ends in the other half). The joins are the sweep reference's.
TEST(SortedMerge, SortsALargeBandByBuckets) {
    for (const bool far_point : {false, true}) {
        SCOPED_TRACE(far_point ? "with a far point" : "alone");
        std::mt19937_64 rng(11);
        std::uniform_real_distribution<float> along(0.0f, 131000.0f), across(0.0f, 6.0f);
        // A bucket spans 2048 cells along the band.
        constexpr float kBucket = 2048.0f;
        std::vector<VertexRecord> v;
        v.reserve(400000);
        while (v.size() < 400000) {
            const float x = along(rng);
            if (x >= 20.0f * kBucket - 8.0f && x < 22.0f * kBucket + 8.0f) {
                continue;
            }
            if (x >= 10.0f * kBucket - 8.0f && x < 11.0f * kBucket + 8.0f) {
                v.push_back(MakeVertex(x, 2.5f, 2.5f));
            } else {
                v.push_back(MakeVertex(x, across(rng), across(rng)));
            }
        }
        v[0] = MakeVertex(20.5f * kBucket, 3.0f, 3.0f);
        if (far_point) {
            v[1] = MakeVertex(100.0f, 3.0f, 16000.0f);
        }
        std::shuffle(v.begin(), v.end(), rng);
        std::vector<int32_t> new_index(v.size()), removed(v.size());
        const int32_t count =
            DecideSortedMerges(v.data(), int32_t(v.size()), 1.0, false, new_index.data(), removed.data());
        const Swept sweep = SweepAtUnitDistance(v);
        ASSERT_EQ(count, sweep.Count);
        EXPECT_GT(count, 10000);
        EXPECT_EQ(removed, sweep.Removed);
        EXPECT_EQ(new_index, sweep.NewIndex);
    }
}

// Without Middle point, cells crowded past the walk's bound are set apart:
// their points pair only with the other cells' points, and are settled
// against the kept points of the crowded cells around. Tight blobs of
// points in random order, within a cell or across cell borders, alone or
// in a sparse cloud, near each other, on lattice points exactly a distance
// apart (so that pairs at exactly the distance join across crowded cells
// and between crowded and other cells), and with a far point for 64-bit
// keys. The joins are the sweep reference's; with Middle point the same
// points decline and are left as they came.
struct Crowded {
    const char* Name;
    int32_t Background;  ///< points of the sparse cloud
    int32_t Blobs;
    int32_t BlobPoints;
    float BlobWidth;
    float Spacing;  ///< between blob centres along x, 0 for random centres
    bool OnLattice;  ///< blob points on lattice points one distance apart
    bool FarPoint;
};

void PrintTo(const Crowded& c, std::ostream* os) { *os << c.Name; }

class SortedMergeCrowded : public ::testing::TestWithParam<Crowded> {};

TEST_P(SortedMergeCrowded, SetsCrowdedCellsApart) {
    const Crowded& c = GetParam();
    std::mt19937_64 rng(0xC20D + uint64_t(c.Blobs));
    std::uniform_real_distribution<float> box(0.0f, 80.0f), unit(-0.5f, 0.5f);
    std::uniform_int_distribution<int> step(-1, 1);
    std::vector<VertexRecord> v;
    v.reserve(size_t(c.Background) + size_t(c.Blobs) * size_t(c.BlobPoints) + 1);
    for (int32_t k = 0; k < c.Background; ++k) v.push_back(MakeVertex(box(rng), box(rng), box(rng)));
    for (int32_t b = 0; b < c.Blobs; ++b) {
        const float cx = c.Spacing > 0.0f ? 10.0f + c.Spacing * float(b) : std::floor(box(rng));
        const float cy = c.Spacing > 0.0f ? 40.0f : std::floor(box(rng));
        const float cz = c.Spacing > 0.0f ? 40.0f : std::floor(box(rng));
        for (int32_t k = 0; k < c.BlobPoints; ++k) {
            if (c.OnLattice) {
                v.push_back(MakeVertex(cx + float(step(rng)), cy + float(step(rng)), cz + float(step(rng))));
            } else {
                v.push_back(MakeVertex(cx + c.BlobWidth * unit(rng), cy + c.BlobWidth * unit(rng),
                                       cz + c.BlobWidth * unit(rng)));
            }
        }
    }
    if (c.FarPoint) {
        v.push_back(MakeVertex(3.0e5f, 0.0f, 0.0f));
    }
    std::shuffle(v.begin(), v.end(), rng);
    std::vector<int32_t> new_index(v.size(), -7), removed(v.size(), -7);
    const int32_t count = DecideSortedMerges(v.data(), int32_t(v.size()), 1.0, false, new_index.data(), removed.data());
    const Swept sweep = SweepAtUnitDistance(v);
    ASSERT_EQ(count, sweep.Count);
    EXPECT_EQ(removed, sweep.Removed);
    EXPECT_EQ(new_index, sweep.NewIndex);
    // Past the walk's bound: with Middle point the path declines.
    std::vector<VertexRecord> moved = v;
    EXPECT_EQ(DecideSortedMerges(moved.data(), int32_t(v.size()), 1.0, true, new_index.data(), removed.data()), -1);
    EXPECT_TRUE(SameBytes(moved, v));
}

INSTANTIATE_TEST_SUITE_P(
    Blobs, SortedMergeCrowded,
    ::testing::Values(Crowded{"InACloud", 20000, 40, 400, 0.6f, 0.0f, false, false},
                      Crowded{"AcrossCellBorders", 5000, 30, 500, 2.5f, 0.0f, false, false},
                      Crowded{"Alone", 0, 12, 600, 0.9f, 0.0f, false, false},
                      Crowded{"SideBySide", 3000, 40, 300, 1.2f, 1.0f, false, false},
                      Crowded{"OnLatticePoints", 2000, 30, 500, 0.0f, 3.0f, true, false},
                      Crowded{"WithAFarPoint", 20000, 40, 400, 0.6f, 0.0f, false, true}),
    [](const ::testing::TestParamInfo<Crowded>& info) { return std::string(info.param.Name); });

// The judge of order and crowding: points in random order are taken; the
// same points in file order (sorted along a sheet) only where few lie within
// reach of another; too few points, and points whose cells hold several
// each, are not, unless (without Middle point) the crowding lies in tight
// clusters.
TEST(SortedMerge, TakesManyPointsInNoOrderOrFewPairs) {
    std::vector<VertexRecord> v;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 300; ++x) v.push_back(MakeVertex(float(x), float(y), 0));
    }
    // In file order: neighbours along the rows within reach, or a welded
    // soup's copies a place apart, are the grid's; a sheet of which none
    // lies within reach of another is taken in both settings, but not once
    // a near copy of every tenth point comes later in the file.
    for (const bool middle_point : {false, true}) {
        EXPECT_FALSE(TakesSorted(v.data(), int32_t(v.size()), 1.0, middle_point));
        EXPECT_TRUE(TakesSorted(v.data(), int32_t(v.size()), 0.99, middle_point));
    }
    std::vector<VertexRecord> in_file_order;
    for (const VertexRecord& p : v) {
        for (int copy = 0; copy < 6; ++copy) in_file_order.push_back(MakeVertex(p.X + 0.01f * float(copy), p.Y, p.Z));
    }
    EXPECT_FALSE(TakesSorted(in_file_order.data(), int32_t(in_file_order.size()), 0.1, false));
    in_file_order = v;
    for (size_t k = 0; k < v.size(); k += 10) in_file_order.push_back(MakeVertex(v[k].X, v[k].Y, 0.5f));
    EXPECT_FALSE(TakesSorted(in_file_order.data(), int32_t(in_file_order.size()), 0.99, false));
    EXPECT_FALSE(TakesSorted(in_file_order.data(), int32_t(in_file_order.size()), 0.99, true));
    std::vector<VertexRecord> shuffled = v;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937_64(3));
    EXPECT_TRUE(TakesSorted(shuffled.data(), int32_t(shuffled.size()), 1.0, false));
    EXPECT_FALSE(TakesSorted(shuffled.data(), 4000, 1.0, false));
    EXPECT_FALSE(TakesSorted(shuffled.data(), int32_t(shuffled.size()), HUGE_VAL, false));
    // The same sheet as a welded soup, six near copies of each point, in
    // random order: crowded cells, which the grid merges faster.
    std::vector<VertexRecord> welded;
    welded.reserve(v.size() * 6);
    for (const VertexRecord& p : v) {
        for (int copy = 0; copy < 6; ++copy) welded.push_back(MakeVertex(p.X + 0.01f * float(copy), p.Y, p.Z));
    }
    std::shuffle(welded.begin(), welded.end(), std::mt19937_64(4));
    EXPECT_FALSE(TakesSorted(welded.data(), int32_t(welded.size()), 0.1, false));
    // Twelve copies of each: crowded past what the walk takes, but in cells
    // of a dozen each, not in clusters.
    std::vector<VertexRecord> twelve;
    twelve.reserve(v.size() / 4 * 12);
    for (size_t k = 0; k < v.size(); k += 4) {
        for (int copy = 0; copy < 12; ++copy) twelve.push_back(MakeVertex(v[k].X + 0.005f * float(copy), v[k].Y, 0));
    }
    std::shuffle(twelve.begin(), twelve.end(), std::mt19937_64(8));
    EXPECT_FALSE(TakesSorted(twelve.data(), int32_t(twelve.size()), 0.1, false));
    // ... nor once a few cells far off hold a thousand copies each (3% of
    // the points): the rest is still a soup's.
    for (int spot = 0; spot < 8; ++spot) {
        for (int copy = 0; copy < 1000; ++copy) {
            twelve.push_back(MakeVertex(1000.0f + float(spot), 0.0001f * float(copy % 100), 0));
        }
    }
    std::shuffle(twelve.begin(), twelve.end(), std::mt19937_64(9));
    EXPECT_FALSE(TakesSorted(twelve.data(), int32_t(twelve.size()), 0.1, false));
    // Crowded as much, but in tight clusters in a sparse cloud: without
    // Middle point, which sets crowded cells apart, taken; with it not.
    std::mt19937_64 spread(7);
    std::uniform_real_distribution<float> wide(0.0f, 400.0f), tight(-0.2f, 0.2f);
    std::vector<VertexRecord> clustered;
    clustered.reserve(200000);
    for (int k = 0; k < 160000; ++k) clustered.push_back(MakeVertex(wide(spread), wide(spread), wide(spread)));
    for (int c = 0; c < 200; ++c) {
        const float x = wide(spread), y = wide(spread), z = wide(spread);
        for (int k = 0; k < 200; ++k) {
            clustered.push_back(MakeVertex(x + tight(spread), y + tight(spread), z + tight(spread)));
        }
    }
    // The clusters with a sixteenth of the cloud.
    std::vector<VertexRecord> mostly_clustered(clustered.begin() + 150000, clustered.end());
    std::shuffle(clustered.begin(), clustered.end(), spread);
    EXPECT_TRUE(TakesSorted(clustered.data(), int32_t(clustered.size()), 1.0, false));
    EXPECT_FALSE(TakesSorted(clustered.data(), int32_t(clustered.size()), 1.0, true));
    // All in a cube half a distance wide: every point within reach of
    // every other, one kept, which the grid finds in the cache; so too
    // where the clusters hold most of the points.
    std::uniform_real_distribution<float> half(0.0f, 0.5f);
    std::vector<VertexRecord> all_within;
    all_within.reserve(100000);
    for (int k = 0; k < 100000; ++k) all_within.push_back(MakeVertex(half(spread), half(spread), half(spread)));
    EXPECT_FALSE(TakesSorted(all_within.data(), int32_t(all_within.size()), 1.0, false));
    std::shuffle(mostly_clustered.begin(), mostly_clustered.end(), spread);
    EXPECT_FALSE(TakesSorted(mostly_clustered.data(), int32_t(mostly_clustered.size()), 1.0, false));
    // Spaced so that about two share a cell: still taken.
    EXPECT_TRUE(TakesSorted(shuffled.data(), int32_t(shuffled.size()), 1.5, false));
    // A cloud in no order only two of the order sample's cells wide (a cube
    // 40 distances wide, a point for each unit of volume): judged on cells
    // an eighth of its width, it is taken, though many of its points pair.
    std::mt19937_64 rng(6);
    std::uniform_real_distribution<float> side(0.0f, 40.0f);
    std::vector<VertexRecord> cloud;
    cloud.reserve(64000);
    for (int k = 0; k < 64000; ++k) cloud.push_back(MakeVertex(side(rng), side(rng), side(rng)));
    EXPECT_TRUE(TakesSorted(cloud.data(), int32_t(cloud.size()), 1.0, false));
    // With Middle point, where the sample shows few pairs within reach
    // (none, or 30 near copies half a distance above sheet points) on the
    // lists of those pairs; where it shows more (2,000 copies, more than a
    // 64th of the points, or every point's neighbours) on the wider lists,
    // unless their cells crowd: the cloud's hold 1.8 others beside each at
    // distance 1, but 4.0 at 1.3, where the grid's queries cost less.
    bool many_join = true;
    EXPECT_TRUE(TakesSorted(shuffled.data(), int32_t(shuffled.size()), 0.99, true, &many_join));
    EXPECT_FALSE(many_join);
    EXPECT_TRUE(TakesSorted(shuffled.data(), int32_t(shuffled.size()), 1.0, true, &many_join));
    EXPECT_TRUE(many_join);
    std::vector<VertexRecord> copied = shuffled;
    for (size_t k = 0; k < 2000; ++k) {
        copied[2000 + 3 * k] = MakeVertex(copied[k].X, copied[k].Y, 0.5f);
        if (k + 1 == 30) {
            EXPECT_TRUE(TakesSorted(copied.data(), int32_t(copied.size()), 0.99, true, &many_join));
            EXPECT_FALSE(many_join);
        }
    }
    EXPECT_TRUE(TakesSorted(copied.data(), int32_t(copied.size()), 0.99, true, &many_join));
    EXPECT_TRUE(many_join);
    EXPECT_TRUE(TakesSorted(cloud.data(), int32_t(cloud.size()), 1.0, true, &many_join));
    EXPECT_TRUE(many_join);
    EXPECT_FALSE(TakesSorted(cloud.data(), int32_t(cloud.size()), 1.3, true, &many_join));
    EXPECT_FALSE(many_join);
}

// With Middle point, a sheet in random order spaced ten apart, holding
// runs of three points one apart along x whose vertex numbers come in any
// order, at distance 1.5: a middle point joins the first of its run and
// moves it half-way, and the far end, two away from where that first
// point lay, joins it at its new place when it comes later. The path
// answers as the reference does, moves included; nothing within reach, it
// joins nothing; crowded with pairs, it declines and leaves the vertices
// as they came.
TEST(SortedMerge, WithMiddlePointFollowsMovedVertices) {
    std::vector<VertexRecord> v;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 300; ++x) v.push_back(MakeVertex(10.0f * float(x), 10.0f * float(y), 0));
    }
    std::mt19937_64 rng(5);
    std::shuffle(v.begin(), v.end(), rng);
    std::vector<int32_t> new_index(v.size()), removed(v.size());
    std::vector<VertexRecord> moved = v;
    ASSERT_EQ(DecideSortedMerges(moved.data(), int32_t(v.size()), 1.5, true, new_index.data(), removed.data()), 0);
    EXPECT_EQ(std::count(removed.begin(), removed.end(), 1), 0);
    for (size_t k = 0; k < v.size(); ++k) ASSERT_EQ(new_index[k], int32_t(k));
    EXPECT_TRUE(SameBytes(moved, v));

    for (int run = 0; run < 300; ++run) {
        const VertexRecord start = v[size_t(rng() % v.size())];
        for (int k = 1; k <= 2; ++k) {
            v[size_t(rng() % v.size())] = MakeVertex(start.X + float(k), start.Y, 0);
        }
    }
    moved = v;
    const int32_t count = DecideSortedMerges(moved.data(), int32_t(v.size()), 1.5, true, new_index.data(),
                                             removed.data());
    RandomMeshCase mc;
    mc.Mesh.Vertices = v;
    mc.Mesh.Faces = {MakeFace(0, 1, 2)};
    mc.Settings = MergeSettings{1.5f, 1};
    std::vector<int32_t> sweep_index(v.size()), sweep_removed(v.size());
    std::vector<VertexRecord> swept = v;
    std::vector<FaceRecord> faces = mc.Mesh.Faces;
    const MeshArrays arrays{swept.data(), int32_t(swept.size()), faces.data(), 1, nullptr, 0};
    const MergeResult sweep = SweepMergeNearPoints(arrays, mc.Settings, sweep_index.data(), sweep_removed.data());
    ASSERT_EQ(count, sweep.RemovedCount);
    EXPECT_GT(count, 300);
    EXPECT_EQ(removed, sweep_removed);
    EXPECT_EQ(new_index, sweep_index);
    for (size_t k = 0; k < v.size(); ++k) {
        if (removed[k] == 0) {
            const VertexRecord& expected = swept[size_t(new_index[k])];
            ASSERT_TRUE(moved[k].X == expected.X && moved[k].Y == expected.Y && moved[k].Z == expected.Z)
                << "vertex " << k;
        }
    }

    // Every point within reach of four: far more pairs than the path takes.
    for (VertexRecord& p : v) p = MakeVertex(0.1f * p.X, 0.1f * p.Y, 0);
    moved = v;
    EXPECT_EQ(DecideSortedMerges(moved.data(), int32_t(v.size()), 1.0, true, new_index.data(), removed.data()), -1);
    EXPECT_TRUE(SameBytes(moved, v));
}

// With Middle point on the wider lists: kept vertices that walk. Each group,
// far from the others, starts a kept vertex and then brings, in index order,
// vertices each just within reach of where it has moved to, from any side,
// and last one just within reach across the line from the vertex that came
// before; the groups' vertices are interleaved in index order. Many of the last ones lie more than 1.05 reaches from every
// vertex of their group before them (up to the square root of 1.25 where it
// joined the kept vertex first), so that only the widened lists find their
// kept vertex. Rows near the origin, and far out, where a midpoint's
// rounding is a large share of the reach.
struct WalkingGroups {
    const char* Name;
    float Offset;
};

void PrintTo(const WalkingGroups& w, std::ostream* os) { *os << w.Name; }

class SortedMergeWalks : public ::testing::TestWithParam<WalkingGroups> {};

TEST_P(SortedMergeWalks, WideListsFindMovedVertices) {
    constexpr int kGroups = 3000;
    constexpr int kJoiners = 2;
    constexpr float kDistance = 1.0f;
    std::mt19937_64 rng(0x3A1Cull);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::uniform_real_distribution<float> within(0.9f, 0.99f);
    // Each group's vertices, in the order they come, and the order in which
    // the groups' turns come.
    std::vector<std::vector<VertexRecord>> groups(kGroups);
    int far_only = 0;
    for (int g = 0; g < kGroups; ++g) {
        const float base_x = GetParam().Offset + 10.0f * float(g % 60);
        const float base_y = GetParam().Offset + 10.0f * float(g / 60);
        VertexRecord at = MakeVertex(base_x, base_y, GetParam().Offset);
        groups[size_t(g)].push_back(at);
        for (int k = 0; k <= kJoiners; ++k) {
            float d[3] = {normal(rng), normal(rng), normal(rng)};
            if (k == kJoiners) {
                const VertexRecord& before = groups[size_t(g)].back();
                const float w[3] = {at.X - before.X, at.Y - before.Y, at.Z - before.Z};
                const float along = (d[0] * w[0] + d[1] * w[1] + d[2] * w[2]) / (w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
                for (int a = 0; a < 3; ++a) d[a] -= along * w[a];
            }
            const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            const float r = within(rng) * kDistance / length;
            const VertexRecord next = MakeVertex(at.X + r * d[0], at.Y + r * d[1], at.Z + r * d[2]);
            if (k == kJoiners) {
                double nearest = HUGE_VAL;
                for (const VertexRecord& p : groups[size_t(g)]) {
                    nearest = std::min(nearest, double(PointDistance(p, next)));
                }
                far_only += nearest > 1.05 * kDistance ? 1 : 0;
                groups[size_t(g)].push_back(next);
                continue;
            }
            groups[size_t(g)].push_back(next);
            at.X = 0.5f * (at.X + next.X);
            at.Y = 0.5f * (at.Y + next.Y);
            at.Z = 0.5f * (at.Z + next.Z);
        }
    }
    std::vector<int> turns;
    for (int g = 0; g < kGroups; ++g) turns.insert(turns.end(), groups[size_t(g)].size(), g);
    std::shuffle(turns.begin(), turns.end(), rng);
    std::vector<size_t> taken(kGroups, 0);
    RandomMeshCase mc;
    for (const int g : turns) mc.Mesh.Vertices.push_back(groups[size_t(g)][taken[size_t(g)]++]);
    mc.Mesh.Faces = {MakeFace(0, 1, 2)};
    mc.Settings = MergeSettings{kDistance, 1};
    EXPECT_GT(far_only, kGroups / 20) << "too few vertices that only the widened lists find";

    const size_t n = mc.Mesh.Vertices.size();
    bool many_join = false;
    ASSERT_TRUE(TakesSorted(mc.Mesh.Vertices.data(), int32_t(n), kDistance, true, &many_join));
    EXPECT_TRUE(many_join);
    std::vector<VertexRecord> moved = mc.Mesh.Vertices;
    std::vector<int32_t> new_index(n, -7), removed(n, -7);
    const int32_t count =
        DecideSortedMerges(moved.data(), int32_t(n), kDistance, true, new_index.data(), removed.data(), true);
    EXPECT_TRUE(SameAsLiteralMiddle(count, removed, new_index, moved, RunLiteralMerge(mc.Mesh, mc.Settings)));
}

INSTANTIATE_TEST_SUITE_P(Groups, SortedMergeWalks,
                         ::testing::Values(WalkingGroups{"NearTheOrigin", 0.0f},
                                           WalkingGroups{"FarOut", 1048576.0f}),
                         [](const ::testing::TestParamInfo<WalkingGroups>& info) {
                             return std::string(info.param.Name);
                         });

}  // namespace
