#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "format_fixtures.h"
#include "polygon_triangulation.h"

namespace {

const double kPi = 3.14159265358979323846;

using Points2 = std::vector<std::pair<double, double>>;

std::vector<float> Flat(const Points2& points) {
    std::vector<float> out;
    for (const auto& p : points) {
        out.insert(out.end(), {float(p.first), float(p.second), 0.0f});
    }
    return out;
}

// A star of n/2 spikes: concave at every other corner.
Points2 Star(size_t n, double outer, double inner) {
    Points2 p;
    for (size_t i = 0; i < n; ++i) {
        const double r = i % 2 == 0 ? outer : inner;
        const double a = 2 * kPi * double(i) / double(n);
        p.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    return p;
}

// A comb of teeth 1 wide and 5 high on a base 1 high.
Points2 Comb(int teeth) {
    Points2 p = {{0, 0}, {2 * teeth - 1, 0}};
    for (int i = teeth - 1; i >= 0; --i) {
        p.emplace_back(2 * i + 1, 5);
        p.emplace_back(2 * i, 5);
        if (i > 0) {
            p.emplace_back(2 * i, 1);
            p.emplace_back(2 * i - 1, 1);
        }
    }
    return p;
}

// A band that winds three times around the origin.
Points2 Spiral() {
    Points2 outer, inner;
    const int steps = 90;
    for (int i = 0; i <= steps; ++i) {
        const double a = 6 * kPi * i / steps;
        const double r = 1 + 0.3 * a;
        outer.emplace_back(r * std::cos(a), r * std::sin(a));
        inner.emplace_back((r - 0.6) * std::cos(a), (r - 0.6) * std::sin(a));
    }
    Points2 p(outer.rbegin(), outer.rend());
    p.insert(p.end(), inner.begin(), inner.end());
    return p;
}

// Turns a flat polygon into a tilted plane in space.
std::vector<float> Tilted(const std::vector<float>& flat) {
    std::vector<float> out;
    for (size_t i = 0; i < flat.size(); i += 3) {
        const double x = flat[i], y = flat[i + 1];
        out.insert(out.end(), {float(0.8 * x + 0.1 * y + 3), float(0.6 * y - 0.3 * x), float(0.5 * x + 0.7 * y - 1)});
    }
    return out;
}

std::vector<float> Reversed(const std::vector<float>& points) {
    std::vector<float> out;
    for (size_t i = points.size(); i >= 3; i -= 3) {
        out.insert(out.end(), points.begin() + long(i) - 3, points.begin() + long(i));
    }
    return out;
}

struct PolygonCase {
    const char* Name;
    std::function<std::vector<float>()> Make;
    bool Simple;  // a simple polygon: the triangles must cover its area exactly
};

void PrintTo(const PolygonCase& c, std::ostream* os) { *os << c.Name; }

class TriangulatePolygonTest : public ::testing::TestWithParam<PolygonCase> {};

// Checks one triangulation of points, starting the corner list at start.
void CheckTriangulation(const std::vector<float>& original, size_t start, bool simple) {
    const size_t k = original.size() / 3;
    std::vector<float> points;
    for (size_t i = 0; i < k; ++i) {
        const size_t from = 3 * ((i + start) % k);
        points.insert(points.end(), original.begin() + long(from), original.begin() + long(from) + 3);
    }
    std::vector<int32_t> corners(k);
    for (size_t i = 0; i < k; ++i) {
        corners[i] = int32_t(i);
    }
    std::vector<uint32_t> out(3 * (k - 2), 0xFFFFFFFFu);
    TriangulationScratch scratch;
    ASSERT_EQ(TriangulatePolygon(points.data(), corners.data(), k, out.data(), &scratch), k - 2);

    std::set<uint32_t> used;
    double area = 0;
    for (size_t t = 0; t < k - 2; ++t) {
        const uint32_t* tri = &out[3 * t];
        for (int c = 0; c < 3; ++c) {
            ASSERT_LT(tri[c], k) << "triangle " << t;
            used.insert(tri[c]);
        }
        EXPECT_TRUE(tri[0] != tri[1] && tri[1] != tri[2] && tri[0] != tri[2]) << "triangle " << t;
        area += TriangleArea(&points[3 * size_t(tri[0])], &points[3 * size_t(tri[1])], &points[3 * size_t(tri[2])]);
    }
    EXPECT_EQ(used.size(), k) << "every corner belongs to a triangle";
    if (simple) {
        // Overlapping or flipped triangles would add area.
        const double expected = PolygonArea(points);
        EXPECT_NEAR(area, expected, 1e-6 * (1 + expected)) << "corner list starting at " << start;
    }
}

TEST_P(TriangulatePolygonTest, GivesKMinusTwoTrianglesCoveringThePolygonFromEveryStart) {
    const std::vector<float> points = GetParam().Make();
    const size_t k = points.size() / 3;
    const size_t step = k > 70 ? k / 7 : 1;
    for (size_t start = 0; start < k; start += step) {
        CheckTriangulation(points, start, GetParam().Simple);
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
}

const PolygonCase kPolygons[] = {
    {"Square", [] { return Flat({{0, 0}, {1, 0}, {1, 1}, {0, 1}}); }, true},
    {"ConcaveQuad", [] { return Flat({{0, 0}, {4, 0}, {1, 1}, {0, 4}}); }, true},
    {"ConcaveQuadReflexFirst", [] { return Flat({{1, 1}, {0, 4}, {0, 0}, {4, 0}}); }, true},
    {"Star66", [] { return Flat(Star(66, 10, 4)); }, true},
    {"Star66Clockwise", [] { return Reversed(Flat(Star(66, 10, 4))); }, true},
    {"Star66Tilted", [] { return Tilted(Flat(Star(66, 10, 4))); }, true},
    {"Star200Thin", [] { return Flat(Star(200, 10, 9.5)); }, true},
    {"Comb", [] { return Flat(Comb(12)); }, true},
    {"CombTiltedClockwise", [] { return Reversed(Tilted(Flat(Comb(7)))); }, true},
    {"Spiral", [] { return Flat(Spiral()); }, true},
    {"CollinearCornersOnEdges", [] { return Flat({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 3}, {0, 3}, {0, 2}, {0, 1}}); }, true},
    {"RepeatedCorners", [] { return Flat({{0, 0}, {2, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 2}}); }, true},
    {"TouchingAtARepeatedCorner",
     [] { return Flat({{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}}); }, true},
    {"AllOnOneLine", [] { return Flat({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {1.5, 0}}); }, true},
    {"AllAtOnePoint", [] { return Flat({{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}); }, true},
    {"SelfIntersectingBowtie", [] { return Flat({{0, 0}, {2, 2}, {2, 0}, {0, 2}}); }, false},
    {"SelfIntersectingStar", [] { return Flat({{0, 3}, {2, -3}, {-3, 1}, {3, 1}, {-2, -3}}); }, false},
};

INSTANTIATE_TEST_SUITE_P(Polygons, TriangulatePolygonTest, ::testing::ValuesIn(kPolygons),
                         [](const ::testing::TestParamInfo<PolygonCase>& info) { return info.param.Name; });

TEST(TriangulatePolygon, MapsThroughTheCornerList) {
    // Corners name vertices out of order; the output numbers corners.
    const std::vector<float> positions = {9, 9, 9, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const int32_t corners[4] = {4, 1, 2, 3};
    uint32_t out[6];
    TriangulationScratch scratch;
    ASSERT_EQ(TriangulatePolygon(positions.data(), corners, 4, out, &scratch), 2u);
    double area = 0;
    for (size_t t = 0; t < 2; ++t) {
        area += TriangleArea(&positions[3 * size_t(corners[out[3 * t]])], &positions[3 * size_t(corners[out[3 * t + 1]])],
                             &positions[3 * size_t(corners[out[3 * t + 2]])]);
    }
    EXPECT_DOUBLE_EQ(area, 1.0);
    EXPECT_EQ(TriangulatePolygon(positions.data(), corners, 2, out, &scratch), 0u);
}

}  // namespace
