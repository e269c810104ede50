// The exact distance test of the search grid. Internal to merge/.
#pragma once

#include <cmath>


/// The squared distances below Lower are within reach and those above Upper
/// are not, whatever the rounding of the square root; only those between need
/// it. Same arithmetic as PointDistance, so the answer is exact.
struct ReachTest {
    double Lower, Upper, Distance;
};

inline ReachTest MakeReachTest(double distance) {
    // Relative band around the squared reach inside which the square root is
    // taken: far wider than the rounding of the squares and of the root.
    constexpr double kSquareSlack = 1.0 / 1099511627776.0;  // 2^-40
    const double square = distance * distance;
    return ReachTest{square - square * kSquareSlack, square + square * kSquareSlack, distance};
}

/// Whether (cx, cy, cz) lies within reach of the point (px, py, pz): PointDistance
/// not greater than the distance.
inline bool WithinReach(double px, double py, double pz, float cx, float cy, float cz, const ReachTest& reach) {
    const double dx = px - double(cx);
    const double dy = py - double(cy);
    const double dz = pz - double(cz);
    const double square = dx * dx + dy * dy + dz * dz;
    return square <= reach.Lower || (square <= reach.Upper && std::sqrt(square) <= reach.Distance);
}
