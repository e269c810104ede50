// Cutting single large polygons into triangles: time should grow about as
// k log k in the corners k, for convex, spiky, holed and comb-like outlines.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "polygon_triangulation.h"

namespace {

const double kPi = 3.14159265358979323846;

struct Polygon {
    std::vector<float> Positions;
    std::vector<int32_t> Corners;
};

void Add(Polygon* p, double x, double y) {
    p->Corners.push_back(int32_t(p->Positions.size() / 3));
    p->Positions.insert(p->Positions.end(), {float(x), float(y), 0.0f});
}

// A circle of k corners.
Polygon Circle(size_t k) {
    Polygon p;
    for (size_t i = 0; i < k; ++i) {
        const double a = 2 * kPi * double(i) / double(k);
        Add(&p, std::cos(a), std::sin(a));
    }
    return p;
}

// A star whose corners alternate between two radii.
Polygon Star(size_t k) {
    Polygon p;
    for (size_t i = 0; i < k; ++i) {
        const double a = 2 * kPi * double(i) / double(k);
        const double r = i % 2 == 0 ? 1.0 : 0.7;
        Add(&p, r * std::cos(a), r * std::sin(a));
    }
    return p;
}

// A random star-shaped outline of k/2 corners with a random hole of k/2
// corners, bridged to it by a vertex visited twice on each side.
Polygon StarWithHole(size_t k) {
    std::mt19937 rng(7);
    const auto uniform = [&](double low, double high) { return low + (high - low) * double(rng()) / 4294967296.0; };
    Polygon p;
    const size_t n = k / 2 - 1, m = k - n - 2;
    for (size_t i = 0; i < n; ++i) {
        const double a = 2 * kPi * double(i) / double(n);
        const double r = uniform(0.6, 1.0);
        Add(&p, r * std::cos(a), r * std::sin(a));
    }
    for (size_t i = 0; i < m; ++i) {
        const double a = -2 * kPi * double(i) / double(m);
        const double r = uniform(0.1, 0.3);
        Add(&p, r * std::cos(a), r * std::sin(a));
    }
    p.Corners.push_back(int32_t(n));
    p.Corners.push_back(0);
    return p;
}

// A comb of k/4 teeth.
Polygon Comb(size_t k) {
    Polygon p;
    const size_t teeth = k / 4;
    Add(&p, 0, 0);
    Add(&p, double(2 * teeth - 1), 0);
    for (size_t t = teeth; t-- > 0;) {
        Add(&p, double(2 * t + 1), 5);
        Add(&p, double(2 * t), 5);
        if (t > 0) {
            Add(&p, double(2 * t), 1);
            Add(&p, double(2 * t) - 1, 1);
        }
    }
    return p;
}

void Cut(benchmark::State& state, Polygon (*make)(size_t)) {
    const Polygon polygon = make(size_t(state.range(0)));
    const size_t k = polygon.Corners.size();
    std::vector<uint32_t> out(3 * (k - 2));
    TriangulationScratch scratch;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            TriangulatePolygon(polygon.Positions.data(), polygon.Corners.data(), k, out.data(), &scratch));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(k));
}

}  // namespace

BENCHMARK_CAPTURE(Cut, Circle, Circle)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Cut, Star, Star)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Cut, StarWithHole, StarWithHole)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Cut, Comb, Comb)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
