// The ear test of TriangulatePolygon: whether a corner of the remaining ring
// can be cut off, and the grid that keeps the test local.
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>

#include "polygon_triangulation.h"

// The ear tests compare the signs of cross products exactly, some of the same
// directions worked out at different places (a direction against itself must
// give zero): every product must round to double alike wherever it is
// computed, which x87 registers do not do (formats/CMakeLists.txt asks for
// SSE2 arithmetic in 32-bit builds).
static_assert(FLT_EVAL_METHOD == 0, "the polygon cut needs double arithmetic without extended precision");

/// Twice the signed area of the corners (a, b, c) in scratch->Plane:
/// positive when they turn counter-clockwise.
inline double PlaneCross(const double* plane, uint32_t a, uint32_t b, uint32_t c) {
    const double* pa = plane + 2 * size_t(a);
    const double* pb = plane + 2 * size_t(b);
    const double* pc = plane + 2 * size_t(c);
    return (pb[0] - pa[0]) * (pc[1] - pa[1]) - (pb[1] - pa[1]) * (pc[0] - pa[0]);
}

/// Whether two corners are at the same place in the plane.
inline bool SamePlace(const double* plane, uint32_t a, uint32_t b) {
    return plane[2 * size_t(a)] == plane[2 * size_t(b)] && plane[2 * size_t(a) + 1] == plane[2 * size_t(b) + 1];
}

/// Sorts the corners of the ring that starts at first (remaining of them)
/// into a grid of about as many cells over their bounding box, cells shaped
/// like the box, and sets Indexed.
void BuildEarIndex(TriangulationScratch* s, uint32_t first, size_t remaining);

/// Takes corner c out of the ring (and so out of the grid's searches).
void RemoveCorner(TriangulationScratch* s, uint32_t c);

/// Whether the convex corner cur of the ring is an ear: no other remaining
/// corner lies inside or on its triangle (prev, cur, next), except corners
/// at the place of one of the triangle's own whose edges stay out of it and
/// next to which the triangle lies inside the polygon.
bool IsEar(TriangulationScratch* s, uint32_t cur);
