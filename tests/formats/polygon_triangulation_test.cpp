#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "format_fixtures.h"
#include "polygon_triangulation.h"

namespace {

const double kPi = 3.14159265358979323846;

using Points2 = std::vector<std::pair<double, double>>;

// A polygon in the plane: corners name points, and may name one twice.
struct Shape {
    Points2 Points;
    std::vector<int32_t> Corners;  // empty: the points in order
};

Shape InOrder(Points2 points) { return Shape{std::move(points), {}}; }

std::vector<int32_t> CornersOf(const Shape& shape) {
    if (!shape.Corners.empty()) {
        return shape.Corners;
    }
    std::vector<int32_t> corners(shape.Points.size());
    for (size_t i = 0; i < corners.size(); ++i) {
        corners[i] = int32_t(i);
    }
    return corners;
}

// The shoelace area, signed: positive counter-clockwise.
double Shoelace(const Points2& points, const std::vector<int32_t>& corners) {
    double twice = 0;
    for (size_t i = 0; i < corners.size(); ++i) {
        const auto& p = points[size_t(corners[i])];
        const auto& q = points[size_t(corners[(i + 1) % corners.size()])];
        twice += p.first * q.second - p.second * q.first;
    }
    return twice / 2;
}

double SignedArea(const std::pair<double, double>& a, const std::pair<double, double>& b,
                  const std::pair<double, double>& c) {
    return ((b.first - a.first) * (c.second - a.second) - (b.second - a.second) * (c.first - a.first)) / 2;
}

// How often the outline winds around point q (crossings of a ray to +x).
int WindingAround(const Points2& points, const std::vector<int32_t>& corners, double qx, double qy) {
    int winding = 0;
    for (size_t i = 0; i < corners.size(); ++i) {
        const auto& a = points[size_t(corners[i])];
        const auto& b = points[size_t(corners[(i + 1) % corners.size()])];
        if ((a.second <= qy) != (b.second <= qy)) {
            const double x = a.first + (qy - a.second) * (b.first - a.first) / (b.second - a.second);
            if (x > qx) {
                winding += b.second > a.second ? 1 : -1;
            }
        }
    }
    return winding;
}

// Places the shape in space: flat at z = 0, or on a tilted plane, or with
// each corner lifted by lift(i) (a warped polygon, drawn over the xy plane).
std::vector<float> Flat(const Points2& points) {
    std::vector<float> out;
    for (const auto& p : points) {
        out.insert(out.end(), {float(p.first), float(p.second), 0.0f});
    }
    return out;
}

std::vector<float> Tilted(const Points2& points) {
    std::vector<float> out;
    for (const auto& p : points) {
        const double x = p.first, y = p.second;
        out.insert(out.end(), {float(0.8 * x + 0.1 * y + 3), float(0.6 * y - 0.3 * x), float(0.5 * x + 0.7 * y - 1)});
    }
    return out;
}

// The plane points of positions as the shape's, so that the checks measure
// what the triangles cover (a tilt maps areas and insides alike).
Points2 AsFloats(const Points2& points) {
    Points2 out;
    for (const auto& p : points) {
        out.emplace_back(float(p.first), float(p.second));
    }
    return out;
}

struct Cut {
    std::vector<uint32_t> Triangles;
    bool Inside = false;
};

// Cuts the shape, placed by positions, with its corner list rotated by start.
Cut CutShape(const std::vector<float>& positions, std::vector<int32_t> corners, size_t start) {
    std::rotate(corners.begin(), corners.begin() + long(start % corners.size()), corners.end());
    const size_t k = corners.size();
    Cut cut;
    cut.Triangles.assign(3 * (k - 2), 0xFFFFFFFFu);
    TriangulationScratch scratch;
    const size_t made = TriangulatePolygon(positions.data(), corners.data(), k, cut.Triangles.data(), &scratch,
                                           &cut.Inside);
    EXPECT_EQ(made, k - 2);
    // Corner numbers back to places in the shape's own corner list.
    for (uint32_t& c : cut.Triangles) {
        c = c < k ? uint32_t((c + start) % k) : c;
    }
    return cut;
}

// k - 2 triangles of k corners, each corner in one at least.
void ExpectWholeCut(const Cut& cut, size_t k) {
    std::set<uint32_t> used;
    for (size_t t = 0; t + 2 < cut.Triangles.size(); t += 3) {
        for (int c = 0; c < 3; ++c) {
            ASSERT_LT(cut.Triangles[t + size_t(c)], k) << "triangle " << t / 3;
            used.insert(cut.Triangles[t + size_t(c)]);
        }
    }
    EXPECT_EQ(used.size(), k) << "every corner belongs to a triangle";
}

// The triangles lie inside the polygon, wind as it does, and their areas
// sum to its area: so they cover it once, holes left open.
void ExpectCovers(const Cut& cut, const Points2& points, const std::vector<int32_t>& corners) {
    ExpectWholeCut(cut, corners.size());
    EXPECT_TRUE(cut.Inside);
    const double area = Shoelace(points, corners);
    const double sign = area < 0 ? -1 : 1;
    double extent = 0;
    for (const auto& p : points) {
        extent = std::max({extent, std::fabs(p.first), std::fabs(p.second)});
    }
    const double tiny = 1e-9 * extent * extent;
    double sum = 0;
    for (size_t t = 0; t < cut.Triangles.size(); t += 3) {
        const auto& a = points[size_t(corners[cut.Triangles[t]])];
        const auto& b = points[size_t(corners[cut.Triangles[t + 1]])];
        const auto& c = points[size_t(corners[cut.Triangles[t + 2]])];
        const double part = sign * SignedArea(a, b, c);
        ASSERT_GE(part, -tiny) << "triangle " << t / 3 << " winds against the polygon";
        sum += part;
        if (part > tiny) {
            const double cx = (a.first + b.first + c.first) / 3, cy = (a.second + b.second + c.second) / 3;
            ASSERT_EQ(WindingAround(points, corners, cx, cy), int(sign))
                << "triangle " << t / 3 << " leaves the polygon (its centre is outside or in a hole)";
        }
    }
    EXPECT_NEAR(sum, std::fabs(area), 1e-6 * (tiny + std::fabs(area)));
}

// ---- Shapes ---------------------------------------------------------------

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

Points2 Reversed(Points2 points) {
    std::reverse(points.begin(), points.end());
    return points;
}

// A 40 x 40 square with a 20 x 20 hole, one outline: the bridge runs from
// (0, 0) to the hole's corner (10, 10) and back. by_index names the two ends
// of the bridge once each, as vertices visited twice; else each visit has a
// point of its own at the same place.
Shape BridgedSquare(bool by_index) {
    if (by_index) {
        return Shape{{{0, 0}, {40, 0}, {40, 40}, {0, 40}, {10, 10}, {10, 30}, {30, 30}, {30, 10}},
                     {0, 1, 2, 3, 0, 4, 5, 6, 7, 4}};
    }
    return InOrder({{0, 0}, {40, 0}, {40, 40}, {0, 40}, {0, 0}, {10, 10}, {10, 30}, {30, 30}, {30, 10}, {10, 10}});
}

// The face of a ring-shaped polygon as an exporter wrote it: outer and inner
// circle of 32 corners each, joined by a bridge edge between vertices 31 and
// 32 walked both ways (OBJ numbers, from 1). Its area is 0.2455.
Shape ExportedRing() {
    Points2 points = {
        {1.6575, 2.348},    {1.67177, 2.49285}, {1.67177, 2.20315}, {1.7125, 2.35},     {1.71402, 2.63214},
        {1.71402, 2.06386}, {1.72571, 2.48412}, {1.72571, 2.21588}, {1.76483, 2.61309}, {1.76483, 2.08691},
        {1.78263, 2.76051}, {1.78263, 1.93549}, {1.82836, 2.73195}, {1.82836, 1.96805}, {1.87497, 2.87303},
        {1.87497, 1.82297}, {1.91386, 2.83614}, {1.91386, 1.86386}, {1.98749, 2.96537}, {1.98749, 1.73063},
        {2.01805, 2.92164}, {2.01805, 1.77836}, {2.11586, 3.03398}, {2.11586, 1.66202}, {2.13691, 2.98517},
        {2.13691, 1.71483}, {2.25515, 3.07623}, {2.25515, 1.61977}, {2.26588, 3.02429}, {2.26588, 1.67571},
        {2.4, 3.0905},      {2.4, 3.0375},      {2.4, 1.6625},      {2.4, 1.6055},      {2.53412, 3.02429},
        {2.53412, 1.67571}, {2.54485, 3.07623}, {2.54485, 1.61977}, {2.66309, 2.98517}, {2.66309, 1.71483},
        {2.68414, 3.03398}, {2.68414, 1.66202}, {2.78195, 2.92164}, {2.78195, 1.77836}, {2.81251, 2.96537},
        {2.81251, 1.73063}, {2.88614, 2.83614}, {2.88614, 1.86386}, {2.92503, 2.87303}, {2.92503, 1.82297},
        {2.97164, 2.73195}, {2.97164, 1.96805}, {3.01737, 2.76051}, {3.01737, 1.93549}, {3.03517, 2.61309},
        {3.03517, 2.08691}, {3.07429, 2.48412}, {3.07429, 2.21588}, {3.08598, 2.63214}, {3.08598, 2.06386},
        {3.0875, 2.35},     {3.12823, 2.49285}, {3.12823, 2.20315}, {3.1425, 2.348}};
    const int face[] = {27, 23, 19, 15, 11, 5,  2,  1,  3,  6,  12, 16, 20, 24, 28, 34, 38, 42, 46, 50, 54, 60,
                        63, 64, 62, 59, 53, 49, 45, 41, 37, 31, 32, 35, 39, 43, 47, 51, 55, 57, 61, 58, 56, 52,
                        48, 44, 40, 36, 33, 30, 26, 22, 18, 14, 10, 8,  4,  7,  9,  13, 17, 21, 25, 29, 32, 31};
    Shape shape{points, {}};
    for (const int f : face) {
        shape.Corners.push_back(f - 1);
    }
    return shape;
}

// A square with a square hole whose bridge bends at a corner on the way, so
// that the bend is visited twice, once each way.
Shape BentBridge() {
    return Shape{{{0, 0}, {40, 0}, {40, 40}, {0, 40}, {4, 8}, {10, 10}, {10, 30}, {30, 30}, {30, 10}},
                 {0, 1, 2, 3, 0, 4, 5, 6, 7, 8, 5, 4}};
}

// A part of a ring of radius 4 whose pentagon hole is bridged from the corner
// at 180 degrees, as an exporter wrote it: that corner lies 4.9e-16 off the
// x axis (sin 180 degrees in doubles), so that the edges there are not
// quite level and their directions are not exact in doubles. The corner and
// the hole's first corner are each visited twice. With the corner turned by
// angle and the whole scaled.
Shape NearAxisBridge(double angle = 0, double scale = 1) {
    const Points2 points = {{-2, 3.46410162},          {-4, 4.8985872e-16},         {-0.907294902, 0.214683045},
                            {-1.2427051, 0.323664424}, {-1.2427051, 0.676335576}, {-0.907294902, 0.785316955},
                            {-0.7, 0.5},              {2, -3.46410162},           {2.16506351, -1.25}};
    Shape shape;
    for (const auto& p : points) {
        const double c = std::cos(angle), s = std::sin(angle);
        shape.Points.emplace_back(scale * (c * p.first - s * p.second), scale * (s * p.first + c * p.second));
    }
    shape.Corners = {0, 1, 2, 3, 4, 5, 6, 2, 1, 7, 8};
    return shape;
}

// Two squares touching at one corner, two outlines joined there, and a
// square with a slit cut in from one side.
Shape TouchingSquares() { return InOrder({{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}}); }
Shape Slit() { return InOrder({{0, 0}, {4, 0}, {4, 4}, {2, 4}, {2, 1}, {2, 4}, {0, 4}}); }

struct PolygonCase {
    const char* Name;
    std::function<Shape()> Make;
    bool Tilt;
};

void PrintTo(const PolygonCase& c, std::ostream* os) { *os << c.Name; }

class CoveringCut : public ::testing::TestWithParam<PolygonCase> {};

TEST_P(CoveringCut, CoversThePolygonOnceFromEveryStart) {
    const Shape shape = GetParam().Make();
    const std::vector<int32_t> corners = CornersOf(shape);
    const Points2 plane = AsFloats(shape.Points);
    const std::vector<float> positions = GetParam().Tilt ? Tilted(shape.Points) : Flat(shape.Points);
    const size_t k = corners.size();
    const size_t step = k > 70 ? k / 7 : 1;
    for (size_t start = 0; start < k && !::testing::Test::HasFailure(); start += step) {
        SCOPED_TRACE("corner list starting at " + std::to_string(start));
        ExpectCovers(CutShape(positions, corners, start), GetParam().Tilt ? shape.Points : plane, corners);
    }
}

const PolygonCase kCovered[] = {
    {"Square", [] { return InOrder({{0, 0}, {1, 0}, {1, 1}, {0, 1}}); }, false},
    {"ConcaveQuad", [] { return InOrder({{0, 0}, {4, 0}, {1, 1}, {0, 4}}); }, false},
    {"ConcaveQuadReflexFirst", [] { return InOrder({{1, 1}, {0, 4}, {0, 0}, {4, 0}}); }, false},
    {"Star66", [] { return InOrder(Star(66, 10, 4)); }, false},
    {"Star66Clockwise", [] { return InOrder(Reversed(Star(66, 10, 4))); }, false},
    {"Star66Tilted", [] { return InOrder(Star(66, 10, 4)); }, true},
    {"Star200Thin", [] { return InOrder(Star(200, 10, 9.5)); }, false},
    {"Comb", [] { return InOrder(Comb(12)); }, false},
    {"CombTiltedClockwise", [] { return InOrder(Reversed(Comb(7))); }, true},
    {"Spiral", [] { return InOrder(Spiral()); }, false},
    {"CollinearCornersOnEdges", [] { return InOrder({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 3}, {0, 3}, {0, 2}, {0, 1}}); },
     false},
    {"RepeatedCorners", [] { return InOrder({{0, 0}, {2, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 2}}); }, false},
    {"AllOnOneLine", [] { return InOrder({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {1.5, 0}}); }, false},
    {"AllAtOnePoint", [] { return InOrder({{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}); }, false},
    {"TouchingSquares", TouchingSquares, false},
    {"Slit", Slit, false},
    {"BridgedHoleByPlace", [] { return BridgedSquare(false); }, false},
    {"BridgedHoleByIndex", [] { return BridgedSquare(true); }, false},
    {"BridgedHoleTilted", [] { return BridgedSquare(true); }, true},
    {"BridgedHoleClockwise",
     [] {
         Shape s = BridgedSquare(true);
         std::reverse(s.Corners.begin(), s.Corners.end());
         return s;
     },
     false},
    {"BridgeBentAtACorner", BentBridge, false},
    {"ExportedRing", ExportedRing, false},
    {"HoleBridgedNearTheAxis", [] { return NearAxisBridge(); }, false},
    {"HoleBridgedNearTheAxisTilted", [] { return NearAxisBridge(); }, true},
    {"HoleBridgedExactlyOnTheAxis",
     [] {
         Shape s = NearAxisBridge();
         s.Points[1].second = 0;
         return s;
     },
     false},
};

INSTANTIATE_TEST_SUITE_P(Polygons, CoveringCut, ::testing::ValuesIn(kCovered),
                         [](const ::testing::TestParamInfo<PolygonCase>& info) { return info.param.Name; });

// The near-axis bridge turned in steps of 7.5 degrees (the corner near each
// axis in turn, and near the diagonals) and scaled from 1e-3 to 1e4, from
// every start: no turn or size gives reversed triangles over the hole.
TEST(TriangulatePolygon, HoleBridgedNearAnAxisAtAnyTurnAndSize) {
    for (int step = 0; step < 48 && !::testing::Test::HasFailure(); ++step) {
        for (const double scale : {1e-3, 1.0, 3.0, 1e4}) {
            const Shape shape = NearAxisBridge(kPi * step / 24, scale);
            const std::vector<float> positions = Flat(shape.Points);
            for (size_t start = 0; start < shape.Corners.size(); ++start) {
                SCOPED_TRACE("turned " + std::to_string(7.5 * step) + " degrees, scaled " + std::to_string(scale) +
                             ", from corner " + std::to_string(start));
                ExpectCovers(CutShape(positions, shape.Corners, start), AsFloats(shape.Points), shape.Corners);
            }
        }
    }
}

// The two polygons that were once cut into a fan over their holes.
TEST(TriangulatePolygon, LeavesBridgedHolesOpen) {
    for (const bool by_index : {false, true}) {
        const Shape square = BridgedSquare(by_index);
        const Cut cut = CutShape(Flat(square.Points), CornersOf(square), 0);
        double area = 0;
        for (size_t t = 0; t < cut.Triangles.size(); t += 3) {
            const std::vector<int32_t> c = CornersOf(square);
            area += SignedArea(square.Points[size_t(c[cut.Triangles[t]])], square.Points[size_t(c[cut.Triangles[t + 1]])],
                               square.Points[size_t(c[cut.Triangles[t + 2]])]);
        }
        EXPECT_DOUBLE_EQ(area, 1200.0) << (by_index ? "by index" : "by place");
    }
    const Shape ring = ExportedRing();
    const std::vector<float> positions = Flat(ring.Points);
    const Cut cut = CutShape(positions, ring.Corners, 0);
    double area = 0;
    for (size_t t = 0; t < cut.Triangles.size(); t += 3) {
        area += TriangleArea(&positions[3 * size_t(ring.Corners[cut.Triangles[t]])],
                             &positions[3 * size_t(ring.Corners[cut.Triangles[t + 1]])],
                             &positions[3 * size_t(ring.Corners[cut.Triangles[t + 2]])]);
    }
    EXPECT_NEAR(area, 0.2455, 1e-4);
}

// ---- Generated polygons ---------------------------------------------------

// Uniform in [low, high) from the generator's own bits, so that every
// standard library draws the same polygons.
double Uniform(std::mt19937* rng, double low, double high) { return low + (high - low) * double((*rng)()) / 4294967296.0; }

// A random polygon, star-shaped about the origin: corner i at angle near
// 2 pi i / n and a radius in [0.6, 1) * scale. No outer edge comes within
// 0.48 * scale of the origin (n >= 8).
Points2 RandomStar(std::mt19937* rng, size_t n, double scale) {
    Points2 p;
    for (size_t i = 0; i < n; ++i) {
        const double a = 2 * kPi * (double(i) + Uniform(rng, -0.3, 0.3)) / double(n);
        const double r = scale * Uniform(rng, 0.6, 1.0);
        p.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    return p;
}

// A star of long thin spikes: radii from 0.001 to 1 times scale, angles
// jittered. Thousands of such corners make the ear tests look at many times k
// corners, so that the cut goes on with corners of zero area allowed at once.
Points2 SpikyStar(std::mt19937* rng, size_t n, double scale) {
    Points2 p;
    for (size_t i = 0; i < n; ++i) {
        const double a = 2 * kPi * (double(i) + Uniform(rng, -0.45, 0.45)) / double(n);
        const double r = scale * Uniform(rng, 0.001, 1.0);
        p.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    return p;
}

// The star with a star-shaped hole of radius below 0.3 * scale, walked
// clockwise from the corner at the angle of outer corner j, joined to it by
// a radial bridge there and back.
Shape RandomStarWithHole(std::mt19937* rng, size_t n, double scale, bool by_index) {
    const Points2 outer = RandomStar(rng, n, scale);
    const size_t j = size_t((*rng)() % n);
    const double start = std::atan2(outer[j].second, outer[j].first);
    const size_t m = 3 + (*rng)() % 40;
    Points2 hole;
    for (size_t i = 0; i < m; ++i) {
        const double a = start - 2 * kPi * (double(i) + (i == 0 ? 0 : Uniform(rng, -0.3, 0.3))) / double(m);
        const double r = scale * Uniform(rng, 0.1, 0.3);
        hole.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    Shape s;
    s.Points = outer;
    s.Points.insert(s.Points.end(), hole.begin(), hole.end());
    if (!by_index) {
        s.Points.push_back(hole[0]);
        s.Points.push_back(outer[j]);
    }
    for (size_t i = 0; i <= j; ++i) {
        s.Corners.push_back(int32_t(i));
    }
    for (size_t i = 0; i < m; ++i) {
        s.Corners.push_back(int32_t(n + i));
    }
    s.Corners.push_back(by_index ? int32_t(n) : int32_t(n + m));
    s.Corners.push_back(by_index ? int32_t(j) : int32_t(n + m + 1));
    for (size_t i = j + 1; i < n; ++i) {
        s.Corners.push_back(int32_t(i));
    }
    return s;
}

// A skyline on whole numbers: a floor 2 high over `columns` columns of
// heights 2..5, a corner at every whole step of every edge (long straight
// runs), and a 1 x 1 hole in the floor bridged straight down to it.
Shape RandomSkyline(std::mt19937* rng, int columns) {
    std::vector<int> height(static_cast<size_t>(columns));
    for (int& h : height) {
        h = 2 + int((*rng)() % 4);
    }
    Points2 p;
    const int a = int((*rng)() % uint32_t(columns));
    for (int x = 0; x < columns; ++x) {
        p.emplace_back(x, 0);
        if (x == a) {  // up the bridge, round the hole clockwise, back down
            for (const auto& q : Points2{{a, 0.5}, {a, 1.5}, {a + 0.5, 1.5}, {a + 1, 1.5}, {a + 1, 0.5}, {a, 0.5}}) {
                p.push_back(q);
            }
            p.emplace_back(x, 0);
        }
    }
    for (int y = 0; y < height.back(); ++y) {
        p.emplace_back(columns, y);
    }
    for (int x = columns; x > 0; --x) {
        const int h = height[size_t(x - 1)];
        p.emplace_back(x, h);
        const int next = x > 1 ? height[size_t(x - 2)] : 0;
        for (int y = h; y != next; y += next > h ? 1 : -1) {
            p.emplace_back(x - 1, y);
        }
    }
    return InOrder(p);
}

// Another point at the same place as some corners, and corners between
// others at their middle (on the edge but for rounding; not on an edge from
// a place visited twice, where rounding would open a bridge into a sliver).
Shape WithRepeatsAndMiddles(std::mt19937* rng, Shape s) {
    const std::vector<int32_t> corners = CornersOf(s);
    std::map<std::pair<double, double>, int> visits;
    for (const int32_t c : corners) {
        ++visits[s.Points[size_t(c)]];
    }
    Shape out{s.Points, {}};
    for (size_t i = 0; i < corners.size(); ++i) {
        out.Corners.push_back(corners[i]);
        const auto& p = s.Points[size_t(corners[i])];
        const auto& q = s.Points[size_t(corners[(i + 1) % corners.size()])];
        const uint32_t pick = (*rng)() % 8;
        if (pick == 0) {
            out.Points.push_back(p);
            out.Corners.push_back(int32_t(out.Points.size() - 1));
        } else if (pick == 1 && visits[p] == 1 && visits[q] == 1) {
            out.Points.emplace_back((p.first + q.first) / 2, (p.second + q.second) / 2);
            out.Corners.push_back(int32_t(out.Points.size() - 1));
        }
    }
    return out;
}

enum class Kind { Simple, Hole, HoleByIndex, Skyline, Repeats, Warped, Spiky };

struct GeneratedCase {
    const char* Name;
    Kind What;
};

void PrintTo(const GeneratedCase& c, std::ostream* os) { *os << c.Name; }

class GeneratedCut : public ::testing::TestWithParam<GeneratedCase> {};

// Polygons of 8 to 300 corners (the larger ones through the grid), spiky
// stars of 1000 to 2000, at scales from 1e-3 to 1e4, some far from the origin.
TEST_P(GeneratedCut, CoversThePolygonOnce) {
    std::mt19937 rng(1234u + uint32_t(GetParam().What));
    for (int round = 0; round < 60 && !::testing::Test::HasFailure(); ++round) {
        const size_t n = GetParam().What == Kind::Spiky ? 1000 + rng() % 1000 : 8 + rng() % (round % 4 == 0 ? 300 : 40);
        const double scale = std::pow(10.0, double(int(rng() % 8)) - 3);
        Shape shape;
        switch (GetParam().What) {
            case Kind::Simple: shape = InOrder(RandomStar(&rng, n, scale)); break;
            case Kind::Spiky: shape = InOrder(SpikyStar(&rng, n, scale)); break;
            case Kind::Hole: shape = RandomStarWithHole(&rng, n, scale, false); break;
            case Kind::HoleByIndex: shape = RandomStarWithHole(&rng, n, scale, true); break;
            case Kind::Skyline: shape = RandomSkyline(&rng, int(n)); break;
            case Kind::Repeats: shape = WithRepeatsAndMiddles(&rng, RandomStarWithHole(&rng, n, scale, true)); break;
            case Kind::Warped: shape = RandomStarWithHole(&rng, n, scale, round % 2 == 0); break;
        }
        // (Not the spiky stars: their corners near the centre lie closer
        // together than floats far off can tell apart.)
        const double offset = round % 3 == 0 && GetParam().What != Kind::Spiky ? 1000 * scale : 0;
        for (auto& p : shape.Points) {
            p.first += offset;
        }
        std::vector<float> positions = Flat(shape.Points);
        if (GetParam().What == Kind::Warped) {
            for (size_t i = 2; i < positions.size(); i += 3) {
                positions[i] = float(scale * Uniform(&rng, -0.05, 0.05));
            }
        }
        const std::vector<int32_t> corners = CornersOf(shape);
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(corners.size()) + " corners");
        ExpectCovers(CutShape(positions, corners, rng() % corners.size()), AsFloats(shape.Points), corners);
    }
}

const GeneratedCase kGenerated[] = {
    {"RandomStars", Kind::Simple},
    {"SpikyStarsOfThousandsOfCorners", Kind::Spiky},
    {"StarsWithBridgedHoles", Kind::Hole},
    {"StarsWithHolesBridgedByIndex", Kind::HoleByIndex},
    {"SkylinesWithStraightRunsAndAHole", Kind::Skyline},
    {"RepeatedCornersAndMiddlesOfEdges", Kind::Repeats},
    {"WarpedOutOfTheirPlane", Kind::Warped},
};

INSTANTIATE_TEST_SUITE_P(Polygons, GeneratedCut, ::testing::ValuesIn(kGenerated),
                         [](const ::testing::TestParamInfo<GeneratedCase>& info) { return info.param.Name; });

// ---- Polygons that cross themselves ----------------------------------------

struct CrossingCase {
    const char* Name;
    std::function<Shape()> Make;
    bool Told;  // the cut can tell that its triangles leave the polygon
};

void PrintTo(const CrossingCase& c, std::ostream* os) { *os << c.Name; }

class CrossingCut : public ::testing::TestWithParam<CrossingCase> {};

// Still k - 2 triangles of the polygon's corners, and where clipping runs
// out of ears or a triangle turns against the polygon, a word that they
// do not lie inside it.
TEST_P(CrossingCut, GivesKMinusTwoTriangles) {
    const Shape shape = GetParam().Make();
    const std::vector<int32_t> corners = CornersOf(shape);
    for (size_t start = 0; start < corners.size(); ++start) {
        const Cut cut = CutShape(Flat(shape.Points), corners, start);
        ExpectWholeCut(cut, corners.size());
        if (GetParam().Told) {
            EXPECT_FALSE(cut.Inside) << "corner list starting at " << start;
        }
    }
}

const CrossingCase kCrossing[] = {
    {"Bowtie", [] { return InOrder({{0, 0}, {2, 2}, {2, 0}, {0, 2}}); }, true},
    {"UnevenFigureEight", [] { return InOrder({{0, 0}, {4, 4}, {4, 0}, {0, 2}}); }, true},
    {"CrossingLegs",
     [] { return InOrder({{0, 0}, {2, 0}, {2, 2}, {4, 2}, {4, 0}, {6, 0}, {6, 3}, {0, 3}, {0, 2}, {3, 2}, {3, 1}, {0, 1}}); },
     false},
    {"Pentagram", [] { return InOrder({{0, 3}, {2, -3}, {-3, 1}, {3, 1}, {-2, -3}}); }, false},
    {"SquareWithATwistedFlap", [] { return InOrder({{0, 0}, {4, 0}, {4, 4}, {3, 4}, {1, 6}, {1, 5}, {3, 6}, {0, 4}}); },
     false},
};

INSTANTIATE_TEST_SUITE_P(Polygons, CrossingCut, ::testing::ValuesIn(kCrossing),
                         [](const ::testing::TestParamInfo<CrossingCase>& info) { return info.param.Name; });

// Through a reader: the bridged square keeps its hole, and a face that
// crosses itself is named in a warning.
TEST(TriangulatePolygons, ReadsBridgedHolesAndWarnsOfCrossingFaces) {
    const std::string square =
        "v 0 0 0\nv 40 0 0\nv 40 40 0\nv 0 40 0\nv 10 10 0\nv 10 30 0\nv 30 30 0\nv 30 10 0\n"
        "f 1 2 3 4 1 5 6 7 8 5\n";
    const MeshFile mesh = ReadOrFail(square, MeshFamily::Obj);
    ASSERT_EQ(mesh.TriangleCount(), 8u);
    double area = 0;
    for (size_t t = 0; t < mesh.TriangleCount(); ++t) {
        const int32_t* c = &mesh.Triangles[3 * t];
        area += TriangleArea(&mesh.Positions[3 * size_t(c[0])], &mesh.Positions[3 * size_t(c[1])],
                             &mesh.Positions[3 * size_t(c[2])]);
    }
    EXPECT_DOUBLE_EQ(area, 1200.0);
    EXPECT_TRUE(mesh.Warnings.empty());

    const std::string crossing = square + "v 0 0 1\nv 2 2 1\nv 2 0 1\nv 0 2 1\nf 9 10 11 12\nf 9 11 10\nf 9 10 11 12\n";
    const MeshFile crossed = ReadOrFail(crossing, MeshFamily::Obj, "crossing.obj");
    ASSERT_EQ(crossed.Warnings.size(), 1u);
    EXPECT_EQ(crossed.Warnings[0],
              "crossing.obj: face 2 crosses itself (and 1 more face does): its triangles may overlap or leave its outline");
}

// The hole bridged near the x axis, as its file had it, before a face that
// does cross itself: the hole stays open, and the warning names the face
// that crosses.
TEST(TriangulatePolygons, HoleBridgedNearTheAxisIsNoCrossingFace) {
    const std::string text =
        "v -2 3.46410162 0\nv -4 4.8985872e-16 0\nv -0.907294902 0.214683045 0\nv -1.2427051 0.323664424 0\n"
        "v -1.2427051 0.676335576 0\nv -0.907294902 0.785316955 0\nv -0.7 0.5 0\nv 2 -3.46410162 0\n"
        "v 2.16506351 -1.25 0\nf 1 2 3 4 5 6 7 3 2 8 9\nv 0 0 1\nv 2 2 1\nv 2 0 1\nv 0 2 1\nf 10 11 12 13\n";
    const MeshFile mesh = ReadOrFail(text, MeshFamily::Obj, "ring.obj");
    ASSERT_EQ(mesh.TriangleCount(), 11u);
    const Shape shape = NearAxisBridge();
    const double area = std::fabs(Shoelace(AsFloats(shape.Points), shape.Corners));
    double sum = 0;
    for (size_t t = 0; t < 9; ++t) {
        const int32_t* c = &mesh.Triangles[3 * t];
        const float* a = &mesh.Positions[3 * size_t(c[0])];
        const float* b = &mesh.Positions[3 * size_t(c[1])];
        const float* d = &mesh.Positions[3 * size_t(c[2])];
        const double twice = (double(b[0]) - a[0]) * (double(d[1]) - a[1]) - (double(b[1]) - a[1]) * (double(d[0]) - a[0]);
        EXPECT_GE(twice, 0) << "triangle " << t << " is reversed";
        sum += twice / 2;
    }
    EXPECT_NEAR(sum, area, 1e-6 * area) << "the triangles cover the hole or leave the ring";
    ASSERT_EQ(mesh.Warnings.size(), 1u);
    EXPECT_EQ(mesh.Warnings[0], "ring.obj: face 2 crosses itself: its triangles may overlap or leave its outline");
}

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
