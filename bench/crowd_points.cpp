/*
 * Builds point sequences by playing the merge's midpoint moves in advance. Starting places come
 * from a cube lattice and targets from a rejection sampler, while a running float32 position
 * predicts where the walked vertex has moved, so that the next joiner lands within reach of it.
 * Order is part of the data: in each crowd the starts precede the walks, and the queries follow
 * the last crowd.
 */
#include "crowd_points.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "rounded_point.h"

namespace {

// The merge's midpoint: the sum in double, rounded to float32 once.
float Midpoint(float a, float b) { return Float32((double(a) + double(b)) * 0.5); }

// A point uniformly in the unit ball (rejection from the cube).
void InUnitBall(SoupRandom& random, double* v) {
    // The lower bound keeps the vector longer than 0.001, because the shell case divides by its
    // length.
    for (;;) {
        v[0] = random.Signed();
        v[1] = random.Signed();
        v[2] = random.Signed();
        const double s = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        if (s <= 1.0 && s > 1e-6) return;
    }
}

// The lattice points (i, j, k) of cube layers max(|i|, |j|, |k|) = 2, 3, ...
// around the origin, the first count of them from the inside out, returned
// outermost layer first.
std::vector<int> Starts(size_t count, int* outermost) {
    std::vector<std::vector<int>> layers;
    size_t taken = 0;
    for (int layer = 2; taken < count; ++layer) {
        layers.emplace_back();
        for (int i = -layer; i <= layer && taken < count; ++i) {
            for (int j = -layer; j <= layer && taken < count; ++j) {
                for (int k = -layer; k <= layer && taken < count; ++k) {
                    // Keeps only the cube's surface: layer 2 gives 5^3 - 3^3 = 98 points, so a
                    // count of 150 adds 52 from layer 3 and outermost becomes 3.
                    if (std::abs(i) != layer && std::abs(j) != layer && std::abs(k) != layer) continue;
                    layers.back().insert(layers.back().end(), {i, j, k});
                    ++taken;
                }
            }
        }
    }
    *outermost = int(layers.size()) + 1;
    std::vector<int> starts;
    for (size_t l = layers.size(); l-- > 0;) starts.insert(starts.end(), layers[l].begin(), layers[l].end());
    return starts;
}

}  // namespace

std::vector<VertexRecord> CrowdPoints(size_t count, float distance, const CrowdShape& shape, SoupRandom& random) {
    const double d = distance;
    // The added 1 leaves each crowd a kept vertex even when the divisions round to 0.
    const size_t kept = count / shape.KeptDivisor / size_t(shape.Crowds) + 1;
    int outermost = 0;
    const std::vector<int> starts = Starts(kept, &outermost);
    // Crowds far enough apart that no walk comes near another crowd.
    const double apart = (4.0 * double(outermost) + 8.0) * d;
    std::vector<VertexRecord> spots;
    // Starts reach 2 * outermost distances to either side, so with outermost 3 the spots are 20
    // distances apart and 8 remain between neighbouring crowds.
    for (int c = 0; c < shape.Crowds; ++c) {
        spots.push_back(shape.AtOrigin ? At(double(c) * apart, 0.0, 0.0)
                                       : At(3.0137 + double(c) * apart, 1.0291, -2.0173));
    }
    std::vector<VertexRecord> points;
    points.reserve(count);
    for (const VertexRecord& spot : spots) {
        const size_t first = points.size();
        for (size_t s = 0; s < kept; ++s) {
            points.push_back(At(spot.X + 2.0 * d * starts[3 * s], spot.Y + 2.0 * d * starts[3 * s + 1],
                                spot.Z + 2.0 * d * starts[3 * s + 2]));
        }
        // The range ends at first + kept, so joiners appended meanwhile are not walked themselves.
        for (size_t m = first + kept; m-- > first && points.size() < count;) {
            double v[3];
            InUnitBall(random, v);
            double scale = 0.5 * shape.BallWidth * d;
            if (shape.ShellRadius > 0.0) scale = shape.ShellRadius * d / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            const double target[3] = {spot.X + v[0] * scale, spot.Y + v[1] * scale, spot.Z + v[2] * scale};
            // A copy, because points[m] must stay at its start in the output while this position
            // follows the midpoints.
            VertexRecord at = points[m];
            while (points.size() < count) {
                const double to[3] = {target[0] - at.X, target[1] - at.Y, target[2] - at.Z};
                const double length = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
                // Each joiner gains 0.45 distances: from 4 away, eight leave 0.4 and the ninth is
                // last. It goes twice the remaining way, so the midpoint falls on the target, up
                // to rounding. A zero length also ends here, before the division.
                const bool last = length <= 0.45 * d;
                const double step = last ? 2.0 : 0.9 * d / length;
                const VertexRecord joiner = At(at.X + to[0] * step, at.Y + to[1] * step, at.Z + to[2] * step);
                points.push_back(joiner);
                at.X = Midpoint(at.X, joiner.X);
                at.Y = Midpoint(at.Y, joiner.Y);
                at.Z = Midpoint(at.Z, joiner.Z);
                if (last) break;
            }
        }
    }
    for (size_t q = 0; points.size() < count; ++q) {
        const VertexRecord& spot = spots[q % spots.size()];
        if (shape.Spread > 0.0) {
            double v[3];
            InUnitBall(random, v);
            const double r = shape.Spread * d;
            points.push_back(At(spot.X + v[0] * r, spot.Y + v[1] * r, spot.Z + v[2] * r));
        } else {
            points.push_back(spot);
        }
    }
    return points;
}
