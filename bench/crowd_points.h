// Point sets that, with Middle point on, walk many kept vertices together
// into a crowd around a spot and then query at or near that spot: no packing
// bound limits how many kept vertices such a crowd holds. Deterministic in the
// same way as hostile_points.h (integer arithmetic, IEEE +, -, *, / and sqrt
// only). Each returns exactly count points, taken three at a time as facets.
//
// The walk: the kept vertices first, at starts on cube layers around the spot
// (2 distances apart, at least 4 from the spot), the outer layers at the
// lowest indices; then each is walked in turn, the highest index first, by
// joiners 0.9 distances ahead of it (every lower vertex is still at its
// start, more than the distance from the joiner, so the joiner joins the
// walked one and moves it half way) and last by a joiner across its target,
// which puts it there. With Middle point off the same points leave trails of
// kept vertices instead.
#pragma once

#include <cstddef>
#include <vector>

#include "mesh_records.h"
#include "soup.h"

/// How the crowd is made and then queried.
struct CrowdShape {
    /// Kept vertices walked into each crowd: count / KeptDivisor.
    size_t KeptDivisor;
    /// The crowd's shape: a sphere of radius ShellRadius distances around
    /// the spot when positive, else a ball BallWidth distances wide.
    double ShellRadius;
    double BallWidth;
    /// Crowds side by side (40 distances apart); queries cycle through them.
    int Crowds;
    /// Queries at distinct points up to Spread distances from the spot
    /// (they join one another) when positive, else copies of the spot.
    double Spread;
    /// Spot of the first crowd at the origin, a corner of top cells and of
    /// the sub-cells that divide them, when set; else an arbitrary point.
    bool AtOrigin;
};

/// The crowds of shape, then queries until count points.
std::vector<VertexRecord> CrowdPoints(size_t count, float distance, const CrowdShape& shape, SoupRandom& random);
