// Known answers for the merge, checked against both the fast merge and the
// step-by-step reference, so that neither can drift from the definition.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "mesh_fixture.h"

namespace {

using Runner = MergeOutcome (*)(const TestMesh&, const MergeSettings&);

// One merge under test. Both suites below are instantiated with the same two values, and Name
// becomes part of each generated test name, so it must be unique and hold only letters, digits and
// underscores, as googletest requires.
struct Implementation {
    const char* Name;
    Runner Run;
};

// googletest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the raw bytes of the struct instead of the name.
void PrintTo(const Implementation& i, std::ostream* os) { *os << i.Name; }

class MergeExamples : public ::testing::TestWithParam<Implementation> {
protected:
    // Routes a test body to the implementation of the current parameter. The runner works on a
    // copy, so a test can still compare the outcome with the mesh it passed in.
    MergeOutcome Run(const TestMesh& mesh, float distance, int32_t middle_point) {
        return GetParam().Run(mesh, MergeSettings{distance, middle_point});
    }
};

// A quiet NaN. Tests that need a signalling one build it from its bit pattern, because arithmetic
// on a float can turn a signalling NaN into a quiet one.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Builds a mesh from its vertices alone. The single face names vertex 0 three times, which is a
// valid index even for a one-vertex mesh. Links stay empty, and tests that care about faces or
// links overwrite them afterwards. The points need not be collinear.
TestMesh Line(std::initializer_list<VertexRecord> vertices) {
    TestMesh mesh;
    mesh.Vertices = vertices;
    mesh.Faces.push_back(MakeFace(0, 0, 0));
    return mesh;
}

TEST_P(MergeExamples, SingleVertexStaysAsItIs) {
    TestMesh mesh = Line({MakeVertex(1, 2, 3)});
    mesh.Links = {MakeLink(0)};
    const MergeOutcome out = Run(mesh, 500, 1);
    EXPECT_EQ(out.Result.VertexCount, 1);
    EXPECT_EQ(out.Result.LinkCount, 1);
    EXPECT_EQ(out.Result.RemovedCount, 0);
    EXPECT_TRUE(SameBytes(out.Mesh.Vertices, mesh.Vertices));
    EXPECT_TRUE(SameBytes(out.Mesh.Links, mesh.Links));
}

// With Middle point off the target stays put: 1 joins 0 at distance 1, then 2 is measured against
// 0 at distance 2, which exceeds 1.5. It is only 1 away from vertex 1, but that one is already
// gone.
TEST_P(MergeExamples, ChainWithoutMiddlePointKeepsFarEnd) {
    const TestMesh mesh = Line({MakeVertex(0, 0, 0), MakeVertex(1, 0, 0), MakeVertex(2, 0, 0)});
    const MergeOutcome out = Run(mesh, 1.5f, 0);
    ASSERT_EQ(out.Result.RemovedCount, 1);
    ASSERT_EQ(out.Result.VertexCount, 2);
    EXPECT_EQ(out.Mesh.Vertices[0].X, 0.0f);
    EXPECT_EQ(out.Mesh.Vertices[1].X, 2.0f);
    // NewIndex maps old numbers to new ones: the removed vertex 1 takes its target's number 0, and
    // vertex 2 moves down from 2 to 1 to close the gap.
    EXPECT_EQ(out.NewIndex, (std::vector<int32_t>{0, 0, 1}));
    EXPECT_EQ(out.Removed, (std::vector<int32_t>{0, 1, 0}));
}

// The same chain collapses once the target moves: joining 1 puts vertex 0 at 0.5, so 2 is now
// exactly 1.5 away and joins as well. The result depends on index order; a plain average of the
// three points would be 1.0, not 1.25.
TEST_P(MergeExamples, ChainWithMiddlePointFollowsMovingTarget) {
    const TestMesh mesh = Line({MakeVertex(0, 0, 0), MakeVertex(1, 0, 0), MakeVertex(2, 0, 0)});
    const MergeOutcome out = Run(mesh, 1.5f, 1);
    ASSERT_EQ(out.Result.RemovedCount, 2);
    ASSERT_EQ(out.Result.VertexCount, 1);
    EXPECT_EQ(out.Mesh.Vertices[0].X, 1.25f);  // 0 -> 0.5 -> 1.25, a running halving
    EXPECT_EQ(out.Mesh.Vertices[0].HostField[0], mesh.Vertices[0].HostField[0]);
}

// The threshold is inclusive. The 3-4-5 triangle makes the distance exactly 5, with no rounding to
// blur the comparison.
TEST_P(MergeExamples, ExactlyAtDistanceJoins) {
    const TestMesh mesh = Line({MakeVertex(0, 0, 0), MakeVertex(3, 4, 0)});
    EXPECT_EQ(Run(mesh, 5, 0).Result.RemovedCount, 1);
}

TEST_P(MergeExamples, DistanceIsComparedUnrounded) {
    // sqrt(3.0000002^2 + 16) is about 5.00000014: above 5, though it rounds to 5 in float32.
    const float x = 3.0000002f;
    // Checks the premise: narrowed to float32 the distance is exactly 5, so a merge that rounded
    // before comparing would join this pair and fail below.
    ASSERT_EQ(float(std::sqrt(double(x) * x + 16.0)), 5.0f);
    const TestMesh mesh = Line({MakeVertex(0, 0, 0), MakeVertex(x, 4, 0)});
    EXPECT_EQ(Run(mesh, 5, 0).Result.RemovedCount, 0);
}

// Four vertices at or near the origin, of which only 1 and 3 are selected. Vertex 3 passes over
// the unselected vertex 0, although it has the lowest index and is within reach, and joins 1, the
// first selected one.
TEST_P(MergeExamples, UnselectedVerticesNeitherJoinNorAbsorb) {
    const TestMesh mesh = Line({MakeVertex(0, 0, 0, 0), MakeVertex(0, 0, 0, 1), MakeVertex(0, 0, 0, 0),
                                MakeVertex(0.5f, 0, 0, 1)});
    const MergeOutcome out = Run(mesh, 1, 1);
    ASSERT_EQ(out.Result.RemovedCount, 1);
    EXPECT_EQ(out.Removed, (std::vector<int32_t>{0, 0, 0, 1}));
    // The midpoint of 0 and 0.5. The removed vertex is the last, so the three others keep their
    // numbers and can be compared at their old indices.
    EXPECT_EQ(out.Mesh.Vertices[1].X, 0.25f);
    EXPECT_TRUE(std::memcmp(&out.Mesh.Vertices[0], &mesh.Vertices[0], sizeof(VertexRecord)) == 0);
    EXPECT_TRUE(std::memcmp(&out.Mesh.Vertices[2], &mesh.Vertices[2], sizeof(VertexRecord)) == 0);
}

// Selected is tested against zero, so neither its sign nor its size matters.
TEST_P(MergeExamples, AnyNonzeroSelectedCounts) {
    const TestMesh mesh = Line({MakeVertex(0, 0, 0, -5), MakeVertex(0, 0, 0, 2)});
    EXPECT_EQ(Run(mesh, 1, 0).Result.RemovedCount, 1);
}

// Vertex 0 is unselected and shares its point with the others, yet it takes no part: 1 becomes the
// target and 2 joins it. Both end with new index 1.
TEST_P(MergeExamples, VertexZeroSurvivesEvenWhenUnselected) {
    const TestMesh mesh = Line({MakeVertex(0, 0, 0, 0), MakeVertex(0, 0, 0, 1), MakeVertex(0, 0, 0, 1)});
    const MergeOutcome out = Run(mesh, 1, 0);
    EXPECT_EQ(out.Removed, (std::vector<int32_t>{0, 0, 1}));
    EXPECT_EQ(out.NewIndex, (std::vector<int32_t>{0, 1, 1}));
}

TEST_P(MergeExamples, RemovedVertexIsNeverATarget) {
    // 1 joins 0; 2 is within reach of 1 only, so it survives.
    const TestMesh mesh = Line({MakeVertex(0, 0, 0), MakeVertex(1, 0, 0), MakeVertex(1.9f, 0, 0)});
    // Joins do not chain through a removed vertex: 2 is 0.9 from the old place of 1 but 1.9 from
    // vertex 0, which has not moved because Middle point is off.
    const MergeOutcome out = Run(mesh, 1, 0);
    EXPECT_EQ(out.Removed, (std::vector<int32_t>{0, 1, 0}));
}

TEST_P(MergeExamples, LowestIndexTargetWins) {
    // 3 is within reach of both 1 and 2 and of 0 not at all: 1 wins, although 2 is nearer.
    const TestMesh mesh =
        Line({MakeVertex(-10, 0, 0), MakeVertex(0, 0, 0), MakeVertex(2.5f, 0, 0), MakeVertex(1.9f, 0, 0)});
    // Vertices 1 and 2 are 2.5 apart, more than the distance of 2, so both survive as candidates.
    // Vertex 3 is 1.9 from the first and 0.6 from the second.
    const MergeOutcome out = Run(mesh, 2, 0);
    EXPECT_EQ(out.Removed, (std::vector<int32_t>{0, 0, 0, 1}));
    EXPECT_EQ(out.NewIndex[3], 1);
}

TEST_P(MergeExamples, FacesAreRewrittenAndNeverRemoved) {
    TestMesh mesh;
    // Vertex 2 joins 1, half a unit away, and the unselected vertex 3 then moves into slot 2. The
    // differing tags let the final check tell that record from the others.
    mesh.Vertices = {MakeVertex(0, 0, 0, 1, 0), MakeVertex(5, 0, 0, 1, 1), MakeVertex(5.5f, 0, 0, 1, 2),
                     MakeVertex(9, 0, 0, 0, 3)};
    // With old indices mapped 0, 1, 1, 2, the faces become (0, 1, 1), (2, 1, 1) and (1, 1, 1).
    // Faces that lose their area this way stay in the list at their old position.
    mesh.Faces = {MakeFace(0, 1, 2, 0), MakeFace(3, 2, 1, 1), MakeFace(2, 2, 2, 2)};
    const MergeOutcome out = Run(mesh, 1, 0);
    ASSERT_EQ(out.Result.RemovedCount, 1);
    ASSERT_EQ(out.Mesh.Faces.size(), 3u);
    EXPECT_EQ(out.Mesh.Faces[0].V0, 0);
    EXPECT_EQ(out.Mesh.Faces[0].V1, 1);
    EXPECT_EQ(out.Mesh.Faces[0].V2, 1);
    EXPECT_EQ(out.Mesh.Faces[1].V0, 2);
    EXPECT_EQ(out.Mesh.Faces[1].V1, 1);
    EXPECT_EQ(out.Mesh.Faces[2].V0, 1);
    for (size_t f = 0; f < 3; ++f) {
        // Both host words are compared as bytes, since one of them is a NaN pattern when read as a
        // float.
        EXPECT_EQ(std::memcmp(out.Mesh.Faces[f].HostField, mesh.Faces[f].HostField, 8), 0);
    }
    // The record of vertex 3 moved down whole.
    EXPECT_EQ(std::memcmp(&out.Mesh.Vertices[2], &mesh.Vertices[3], sizeof(VertexRecord)), 0);
}

// A link to a removed vertex is dropped, not redirected to the vertex that absorbed it. Here 1
// joins 0, so the links tagged 1 and 3 go.
TEST_P(MergeExamples, LinksOfRemovedVerticesAreDroppedOthersReindexed) {
    TestMesh mesh = Line({MakeVertex(0, 0, 0), MakeVertex(0.5f, 0, 0), MakeVertex(7, 0, 0)});
    mesh.Links = {MakeLink(2, 0), MakeLink(1, 1), MakeLink(0, 2), MakeLink(1, 3), MakeLink(2, 4)};
    const MergeOutcome out = Run(mesh, 1, 0);
    ASSERT_EQ(out.Result.LinkCount, 3);
    // The remaining links keep their original order, which is not vertex order. Their old vertices
    // 2, 0, 2 become 1, 0, 1.
    const uint32_t expected_tags[] = {0, 2, 4};
    const int32_t expected_vertex[] = {1, 0, 1};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(out.Mesh.Links[k].HostField[0], MakeLink(0, expected_tags[k]).HostField[0]);
        EXPECT_EQ(out.Mesh.Links[k].Vertex, expected_vertex[k]);
    }
}

// With no join there is no midpoint to store and no gap to close, so all three arrays must come
// back byte for byte, including links listed out of vertex order.
TEST_P(MergeExamples, NothingJoinedChangesNothingEvenWithMiddlePoint) {
    TestMesh mesh = Line({MakeVertex(0, 0, 0), MakeVertex(10, 0, 0), MakeVertex(20, 0, 0, 0)});
    mesh.Faces = {MakeFace(0, 1, 2)};
    mesh.Links = {MakeLink(2), MakeLink(0)};
    const MergeOutcome out = Run(mesh, 5, 1);
    EXPECT_EQ(out.Result.RemovedCount, 0);
    EXPECT_TRUE(SameBytes(out.Mesh.Vertices, mesh.Vertices));
    EXPECT_TRUE(SameBytes(out.Mesh.Faces, mesh.Faces));
    EXPECT_TRUE(SameBytes(out.Mesh.Links, mesh.Links));
}

TEST_P(MergeExamples, HostBitsSurviveIncludingSignallingNaNs) {
    // Vertex 1 joins 0, so the record of vertex 2 has to move down a slot. That copy is what could
    // disturb its bits if the host words travelled as floats.
    TestMesh mesh = Line({MakeVertex(0, 0, 0), MakeVertex(0, 0, 0), MakeVertex(30, 0, 0)});
    mesh.Vertices[2].HostField[0] = 0x7FA00000u;  // signalling NaN as float
    mesh.Vertices[2].HostField[1] = 0xFF800001u;
    mesh.Links = {MakeLink(2)};
    mesh.Links[0].HostField[3] = 0x7F800001u;
    const MergeOutcome out = Run(mesh, 1, 1);
    ASSERT_EQ(out.Result.VertexCount, 2);
    EXPECT_EQ(std::memcmp(&out.Mesh.Vertices[1], &mesh.Vertices[2], sizeof(VertexRecord)), 0);
    // Covers the five host words only. The Vertex field is left out because it rightly changes
    // from 2 to 1.
    EXPECT_EQ(std::memcmp(out.Mesh.Links[0].HostField, mesh.Links[0].HostField, 20), 0);
}

// The records past the new counts are not the merge's to change: the host
// may keep them. Joins in no regular pattern, links out of vertex order,
// and the last records both removed and kept.
TEST(MergeCompaction, RecordsPastTheNewCountsKeepTheirBytes) {
    // Runs the compaction with the last vertex kept and then removed, since the end of the array
    // is where a mistake in moving the final run of records would show.
    for (const bool last_removed : {false, true}) {
        TestMesh mesh;
        for (uint32_t k = 0; k < 40; ++k) {
            // Vertex k lies at the point of k / 3 for a pattern of 1, 2 and 3 in
            // a row; the last one alone or on its predecessor's point.
            const float x = float((k * 7 % 5 == 0 ? k : k - k % 3) * 10);
            mesh.Vertices.push_back(MakeVertex(x, 0, 0, 1, 0xA000u + k));
        }
        // Either on the point shared by 36, 37 and 38, so that it joins 36, or far from
        // everything, so that it is kept.
        mesh.Vertices.back().X = last_removed ? mesh.Vertices[38].X : 1e6f;
        mesh.Faces.push_back(MakeFace(0, 1, 2));
        for (int32_t k = 0; k < 60; ++k) {
            // 17 and 40 share no factor, so the first 40 links visit every vertex once in
            // scattered order and the other 20 visit some again.
            mesh.Links.push_back(MakeLink((k * 17 + 5) % 40, 0xB000u + uint32_t(k)));
        }
        // Ties the fate of the last link to that of the last vertex.
        mesh.Links.push_back(MakeLink(39, 0xBFFFu));
        TestMesh merged = mesh;
        std::vector<int32_t> new_index(mesh.Vertices.size()), removed(mesh.Vertices.size());
        MergeResult result{};
        // Calls the merge directly because MergeOutcome holds arrays already cut to their new
        // counts, and the records past those counts are what this test looks at. The output arrays
        // need one entry per vertex.
        ASSERT_TRUE(MergeNearPoints(Arrays(merged), MergeSettings{1, 0}, new_index.data(), removed.data(), &result));
        // Guards against an empty check: the loops below compare something only if vertices and
        // links were really dropped. The pattern removes 21 vertices, or 22 when the last one
        // joins too.
        ASSERT_GT(result.RemovedCount, 10);
        ASSERT_LT(result.LinkCount, int32_t(mesh.Links.size()));
        for (size_t k = size_t(result.VertexCount); k < mesh.Vertices.size(); ++k) {
            EXPECT_EQ(std::memcmp(&merged.Vertices[k], &mesh.Vertices[k], sizeof(VertexRecord)), 0) << "vertex " << k;
        }
        for (size_t k = size_t(result.LinkCount); k < mesh.Links.size(); ++k) {
            EXPECT_EQ(std::memcmp(&merged.Links[k], &mesh.Links[k], sizeof(LinkRecord)), 0) << "link " << k;
        }
    }
}

TEST_P(MergeExamples, NonFiniteVerticesNeverJoin) {
    // Example that a NaN vertex would otherwise swallow: (0,0,0), (NaN,0,0), (100,0,0).
    for (int32_t middle : {0, 1}) {
        const TestMesh mesh = Line({MakeVertex(0, 0, 0), MakeVertex(kNaN, 0, 0), MakeVertex(100, 0, 0)});
        const MergeOutcome out = Run(mesh, 5, middle);
        EXPECT_EQ(out.Result.RemovedCount, 0) << "middle point " << middle;
        EXPECT_TRUE(SameBytes(out.Mesh.Vertices, mesh.Vertices));
    }
    // Coincident points at infinity. The difference of two equal infinities is NaN, not 0, so they
    // do not count as being at one spot.
    const TestMesh infinite = Line({MakeVertex(kInf, 0, 0), MakeVertex(kInf, 0, 0), MakeVertex(0, -kInf, 0),
                                    MakeVertex(0, -kInf, 0), MakeVertex(kInf, 0, 0)});
    EXPECT_EQ(Run(infinite, 500, 1).Result.RemovedCount, 0);
    // A signalling NaN coordinate stays bit for bit.
    TestMesh signalling = Line({MakeVertex(0, 0, 0), MakeVertex(0, 0, 0), MakeVertex(0, 0, 0)});
    // One bad coordinate is enough to keep a vertex out, although its X and Z match the others.
    // Vertices 0 and 1 still join, so this record also has to move.
    signalling.Vertices[2].Y = FloatFromBits(0x7F800123u);
    const MergeOutcome out = Run(signalling, 5, 1);
    ASSERT_EQ(out.Result.VertexCount, 2);
    // Compared as bits because a NaN is unequal to itself as a float.
    EXPECT_EQ(FloatBits(out.Mesh.Vertices[1].Y), 0x7F800123u);
}

TEST_P(MergeExamples, CoordinatesNearFloatLimitsMergeExactly) {
    const float big = std::numeric_limits<float>::max();
    // Neighbouring floats at this size are 2^104 apart, far beyond a distance of 500, so vertex 2
    // stays. The square of that gap does not fit in float32, and neither does the difference
    // between big and -big.
    const float step = std::nextafter(big, 0.0f);
    const TestMesh mesh = Line({MakeVertex(big, -big, 0), MakeVertex(big, -big, 0), MakeVertex(step, -big, 0),
                                MakeVertex(-big, big, big), MakeVertex(-big, big, big)});
    const MergeOutcome out = Run(mesh, 500, 1);
    EXPECT_EQ(out.Removed, (std::vector<int32_t>{0, 1, 0, 0, 1}));
    // Adding the two coordinates in float32 before halving would give infinity.
    EXPECT_EQ(out.Mesh.Vertices[0].X, big);  // the midpoint of equal values does not overflow
    // These literals round to the smallest subnormals, whose squares vanish in float32. All three
    // points lie well within 0.1 of each other, so two are removed.
    const TestMesh tiny = Line({MakeVertex(1e-45f, 0, 0), MakeVertex(-1e-45f, 0, 0), MakeVertex(0, 0, 0)});
    EXPECT_EQ(Run(tiny, 0.1f, 0).Result.RemovedCount, 2);
}

TEST_P(MergeExamples, AllOnOnePointCollapsesToFirstSelected) {
    TestMesh mesh;
    for (int k = 0; k < 500; ++k) {
        mesh.Vertices.push_back(MakeVertex(3, 3, 3, 1, uint32_t(k)));
        // The modulo wraps the last faces round to the first vertices, so every index stays in
        // range.
        mesh.Faces.push_back(MakeFace(k, (k + 1) % 500, (k + 2) % 500));
    }
    const MergeOutcome out = Run(mesh, 0.1f, 1);
    EXPECT_EQ(out.Result.VertexCount, 1);
    for (const FaceRecord& f : out.Mesh.Faces) {
        // The bitwise or is zero only when all three indices are zero.
        EXPECT_EQ(f.V0 | f.V1 | f.V2, 0);
    }
}

// Even coincident points stay apart at -1, so the sign must be looked at before squaring: (-1)^2
// would admit everything within 1. A NaN distance fails every comparison. Zero is a valid distance
// that joins coincident points.
TEST_P(MergeExamples, NegativeOrNaNDistanceJoinsNothing) {
    const TestMesh mesh = Line({MakeVertex(0, 0, 0), MakeVertex(0, 0, 0)});
    EXPECT_EQ(Run(mesh, -1, 1).Result.RemovedCount, 0);
    EXPECT_EQ(Run(mesh, kNaN, 1).Result.RemovedCount, 0);
    EXPECT_EQ(Run(mesh, 0, 1).Result.RemovedCount, 1);
}

// With an infinite distance, a bare comparison would accept infinite separations too, so
// finiteness has to be decided apart from the distance. Vertices 2 and 4 join 0; the unselected
// vertex 6 is finite but stays out.
TEST_P(MergeExamples, InfiniteDistanceJoinsEveryFiniteVertexAndNoOther) {
    const float big = std::numeric_limits<float>::max();
    TestMesh mesh = Line({MakeVertex(0, 0, 0), MakeVertex(kInf, 0, 0), MakeVertex(1e38f, 0, 0),
                          MakeVertex(kNaN, 0, 0), MakeVertex(-big, big, -big), MakeVertex(0, 0, -kInf),
                          MakeVertex(5, 0, 0, 0), MakeVertex(kInf, kInf, kInf)});
    mesh.Vertices[3].Y = FloatFromBits(0x7F800123u);  // a signalling NaN beside the quiet one
    for (int32_t middle : {0, 1}) {
        SCOPED_TRACE("middle point " + std::to_string(middle));
        const MergeOutcome out = Run(mesh, kInf, middle);
        EXPECT_EQ(out.Removed, (std::vector<int32_t>{0, 0, 1, 0, 1, 0, 0, 0}));
        EXPECT_EQ(out.NewIndex, (std::vector<int32_t>{0, 1, 0, 2, 0, 3, 4, 5}));
        // Must hold before the loop below, which reads kept vertices up to new index 5.
        ASSERT_EQ(out.Result.VertexCount, 6);
        // The non-finite and unselected vertices come back bit for bit.
        for (size_t k : {1u, 3u, 5u, 6u, 7u}) {
            // Looked up through NewIndex because the two removals shift the later records down.
            EXPECT_EQ(std::memcmp(&out.Mesh.Vertices[size_t(out.NewIndex[k])], &mesh.Vertices[k], sizeof(VertexRecord)),
                      0)
                << "vertex " << k;
        }
        // 0 -> 5e37 -> the midpoint of 5e37 and -FLT_MAX, rounded once per step.
        const float x = middle != 0 ? float((double(float(1e38f * 0.5)) - double(big)) * 0.5) : 0.0f;
        EXPECT_EQ(out.Mesh.Vertices[0].X, x);
    }
    // Two non-finite vertices at one spot stay apart too.
    EXPECT_EQ(Run(Line({MakeVertex(kInf, 0, 0), MakeVertex(kInf, 0, 0)}), kInf, 1).Result.RemovedCount, 0);
}

// Pairs whose rounded distance is exactly the threshold although the later
// vertex lies just past a cell edge from the earlier one: the edge at 0, where
// a coordinate a hair below 0 rounds away in the difference. A query box cut
// at exactly the threshold misses the earlier vertex's cell.
struct CellEdgePair {
    const char* Name;
    float Distance;
    float Below;  // the earlier vertex's coordinate, just under 0
};

void PrintTo(const CellEdgePair& pair, std::ostream* os) { *os << pair.Name; }

// Crosses the implementations with the pairs. The parameter is a tuple here, so the test unpacks
// the runner itself.
class MergeCellEdges : public ::testing::TestWithParam<std::tuple<Implementation, CellEdgePair>> {};

TEST_P(MergeCellEdges, PairAtExactlyTheDistanceAcrossTheEdgeJoins) {
    const Runner run = std::get<0>(GetParam()).Run;
    const CellEdgePair pair = std::get<1>(GetParam());
    const float d = pair.Distance;
    // Checks that the pair tests what it claims. For d = 1 and Below = -2e-17 the exact difference
    // is slightly above 1, but doubles just above 1 are about 2.2e-16 apart, so it rounds back to
    // 1 and the pair counts as exactly at the distance.
    ASSERT_EQ(double(d) - double(pair.Below), double(d)) << "the difference must round to the distance";
    for (int axis = 0; axis < 3; ++axis) {
        // The downward pass mirrors the pair: the earlier vertex lies just above 0 and the later
        // one at -d, so the search has to reach across the edge from the other side.
        for (float sign : {1.0f, -1.0f}) {
            SCOPED_TRACE("axis " + std::to_string(axis) + (sign > 0 ? ", upward" : ", downward"));
            float early[3] = {0, 0, 0}, late[3] = {0, 0, 0};
            early[axis] = sign * pair.Below;
            late[axis] = sign * d;
            const TestMesh mesh = Line({MakeVertex(early[0], early[1], early[2]), MakeVertex(late[0], late[1], late[2])});
            const MergeOutcome out = run(mesh, MergeSettings{d, 1});
            EXPECT_EQ(out.Removed, (std::vector<int32_t>{0, 1}));
            // And one float step beyond the distance the pair stays apart.
            late[axis] = sign * std::nextafter(d, kInf);
            const TestMesh apart = Line({MakeVertex(early[0], early[1], early[2]), MakeVertex(late[0], late[1], late[2])});
            EXPECT_EQ(run(apart, MergeSettings{d, 1}).Result.RemovedCount, 0);
        }
    }
}

// Builds names such as Fast_Distance1_TenToMinus30. The numbers are spelled out because googletest
// allows no dots or minus signs in a test name.
std::string CellEdgeName(const ::testing::TestParamInfo<std::tuple<Implementation, CellEdgePair>>& info) {
    return std::string(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param).Name;
}

// Two implementations times seven pairs give 14 tests, each trying three axes in both directions.
// The pairs range from subnormal offsets to a distance of 1e20, because the offset that still
// rounds away grows with the distance.
INSTANTIATE_TEST_SUITE_P(
    Both, MergeCellEdges,
    ::testing::Combine(::testing::Values(Implementation{"Fast", RunFastMerge}, Implementation{"Literal", RunLiteralMerge}),
                       ::testing::Values(CellEdgePair{"Distance1_TenToMinus30", 1.0f, -1e-30f},
                                         CellEdgePair{"Distance01_SmallestSubnormal", 0.1f,
                                                      -std::numeric_limits<float>::denorm_min()},
                                         CellEdgePair{"Distance5_TenToMinus20", 5.0f, -1e-20f},
                                         CellEdgePair{"Distance500_TenToMinus14", 500.0f, -1e-14f},
                                         CellEdgePair{"Distance1_TwoTenToMinus17", 1.0f, -2e-17f},
                                         CellEdgePair{"Distance1e20_One", 1e20f, -1.0f},
                                         CellEdgePair{"DistanceTenToMinus20_TenToMinus40", 1e-20f, -1e-40f})),
    CellEdgeName);

// Runs each test of the suite once per implementation against the same expected values. A new
// implementation needs an entry here and in the cell edge suite above.
INSTANTIATE_TEST_SUITE_P(Both, MergeExamples,
                         ::testing::Values(Implementation{"Fast", RunFastMerge},
                                           Implementation{"Literal", RunLiteralMerge}),
                         [](const ::testing::TestParamInfo<Implementation>& info) {
                             return std::string(info.param.Name);
                         });

}  // namespace
