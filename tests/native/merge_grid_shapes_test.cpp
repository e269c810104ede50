// Small meshes built to reach one edge of the search grid each, checked
// against the step-by-step reference byte for byte and against the join they
// are built around: the top cells at the limit of the keys that pack into a
// table slot, after the table grew, and a column of kept vertices that
// agree in two coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <tuple>

#include "merge_outcome_check.h"
#include "point_grid.h"
#include "random_mesh.h"

namespace {

// Merges c, whose last vertex and only it joins, into the vertex of index
// target, and checks that and the reference's outcome, byte for byte.
void ExpectOnlyLastJoins(const RandomMeshCase& c, int32_t target) {
    const MergeOutcome fast = RunFastMerge(c.Mesh, c.Settings);
    ASSERT_EQ(fast.Result.RemovedCount, 1);
    ASSERT_EQ(fast.Removed.back(), 1);
    ASSERT_EQ(fast.NewIndex.back(), target);
    const MergeOutcome literal = RunLiteralMerge(c.Mesh, c.Settings);
    ExpectSameMergeOutcome(fast, literal);
}

// Where a top cell lies along one axis, relative to the keys that pack
// (-2^20 .. 2^20 - 1): the outermost cell that packs or the first beyond it,
// on either side of the origin.
enum class Place { PlusInside, PlusOutside, MinusInside, MinusOutside };

const char* NameOf(Place p) {
    switch (p) {
        case Place::PlusInside: return "PlusInside";
        case Place::PlusOutside: return "PlusOutside";
        case Place::MinusInside: return "MinusInside";
        default: return "MinusOutside";
    }
}

int32_t KeyOf(Place p) {
    switch (p) {
        case Place::PlusInside: return (1 << 20) - 1;
        case Place::PlusOutside: return 1 << 20;
        case Place::MinusInside: return -(1 << 20);
        default: return -(1 << 20) - 1;
    }
}

void PrintTo(Place p, std::ostream* os) { *os << NameOf(p); }

const Place kPlaces[] = {Place::PlusInside, Place::PlusOutside, Place::MinusInside, Place::MinusOutside};

using LimitCell = std::tuple<Place, Place, Place>;

// The middle of top cell key along an axis at distance 1, as float32; fails
// the test when the grid keys it otherwise (its cells changed width).
float MiddleOfCell(int32_t key) {
    PointGrid grid;
    EXPECT_TRUE(PointGridCreate(&grid, 1, 1.0));
    const double width = 1.0 / grid.Keys.InverseCell;
    const float x = float((double(key) + 0.5) * width);
    EXPECT_EQ(GridAxisKey(grid.Keys, double(x)), key) << "the top cells are no longer " << width << " wide";
    PointGridDestroy(&grid);
    return x;
}

class PackingLimit : public ::testing::TestWithParam<LimitCell> {};

// Distance 1: a vertex in the middle of the cell, 3000 vertices 50 apart
// near the origin (each in a cell of its own, so the table grows and every
// cell moves), then a vertex that must join the first. Float32 values lie 2
// apart that far out, so the vertex 0.5 from the first along x rounds onto
// it: nothing else is within reach there.
TEST_P(PackingLimit, CellKeepsItsVerticesAfterTheTableGrows) {
    const float x = MiddleOfCell(KeyOf(std::get<0>(GetParam())));
    const float y = MiddleOfCell(KeyOf(std::get<1>(GetParam())));
    const float z = MiddleOfCell(KeyOf(std::get<2>(GetParam())));
    RandomMeshCase c;
    c.Settings = MergeSettings{1.0f, 0};
    c.Mesh.Vertices.push_back(MakeVertex(x, y, z, 1, 0));
    for (int32_t k = 0; k < 3000; ++k) {
        c.Mesh.Vertices.push_back(MakeVertex(float(k) * 50.0f, 0.0f, 0.0f, 1, uint32_t(k + 1)));
    }
    const float near_x = float(double(x) + 0.5);
    c.Mesh.Vertices.push_back(MakeVertex(near_x, y, z, 1, 3001));
    std::mt19937_64 rng(19);
    AddRandomFacesAndLinks(rng, &c);

    ExpectOnlyLastJoins(c, 0);
}

INSTANTIATE_TEST_SUITE_P(GridEdges, PackingLimit,
                         ::testing::Combine(::testing::ValuesIn(kPlaces), ::testing::ValuesIn(kPlaces),
                                            ::testing::ValuesIn(kPlaces)),
                         [](const ::testing::TestParamInfo<LimitCell>& info) {
                             return std::string("X") + NameOf(std::get<0>(info.param)) + "_Y" +
                                    NameOf(std::get<1>(info.param)) + "_Z" + NameOf(std::get<2>(info.param));
                         });

using Column = std::tuple<int, int32_t>;  // the axis it runs along, Middle point

class KeptColumn : public ::testing::TestWithParam<Column> {};

// Distance 1: twenty kept vertices 1.05 apart along one axis (z: (3, 3,
// 1 + 1.05 i)), the other two coordinates shared, enough that their cell
// splits into a node whose bounds have no extent across the column; then a
// vertex 0.36 from the sixth of them (z: (3.3, 3, 6.45)) and more than 1
// from the rest.
TEST_P(KeptColumn, IsNotOnePoint) {
    const int along = std::get<0>(GetParam());
    RandomMeshCase c;
    c.Settings = MergeSettings{1.0f, std::get<1>(GetParam())};
    auto vertex = [&](float along_value, float next_value, uint32_t tag) {
        float p[3] = {3.0f, 3.0f, 3.0f};
        p[along] = along_value;
        p[(along + 1) % 3] = next_value;
        return MakeVertex(p[0], p[1], p[2], 1, tag);
    };
    for (int32_t i = 0; i < 20; ++i) {
        c.Mesh.Vertices.push_back(vertex(float(1.0 + 1.05 * i), 3.0f, uint32_t(i)));
    }
    c.Mesh.Vertices.push_back(vertex(6.45f, 3.3f, 20));
    std::mt19937_64 rng(20);
    AddRandomFacesAndLinks(rng, &c);

    ExpectOnlyLastJoins(c, 5);
}

INSTANTIATE_TEST_SUITE_P(GridEdges, KeptColumn, ::testing::Combine(::testing::Values(0, 1, 2), ::testing::Values(0, 1)),
                         [](const ::testing::TestParamInfo<Column>& info) {
                             return std::string("Along") + "XYZ"[std::get<0>(info.param)] +
                                    (std::get<1>(info.param) != 0 ? "_MiddlePointOn" : "_MiddlePointOff");
                         });

}  // namespace
