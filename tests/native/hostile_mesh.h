// Random meshes of the shapes that a search grid finds hardest, each drawn
// small enough for the step-by-step reference: where points lie in random
// order, in regions of very different density, on cells whose keys agree in
// their low bits or follow a regular stride, on a spot that Middle point has
// walked many kept vertices onto, at distances below what a cell can resolve,
// or crowded into one small region. Every shape puts many pairs at exactly the
// distance or one float step from it.
//
// Each draws a vertex count from a quarter of max_vertices up to it, or
// exactly max_vertices when that is 10,000 or more.
#pragma once

#include <cstdint>
#include <random>

#include "random_mesh.h"

/// A lattice sheet (or line) spaced 1.001, 1 or 0.999 times the distance, in
/// random order, now and then with near copies of some of its points.
RandomMeshCase MakeShuffledSheetCase(std::mt19937_64& rng, int32_t max_vertices);

/// Gaussian clusters whose widths range from 0.3 to 30 distances, over a
/// sparse background, in random order; some snapped to half-distance steps.
RandomMeshCase MakeMultiScaleClusterCase(std::mt19937_64& rng, int32_t max_vertices);

/// A triangle soup of a height-field surface (three vertices per face, equal
/// or jittered copies where faces meet), faces and vertices in random order.
RandomMeshCase MakeShuffledSoupCase(std::mt19937_64& rng, int32_t max_vertices);

/// Points whose cells lie 2^21 cells apart (for cell widths of 1 to 20
/// distances), near the origin, and far out where values 2^21 float steps
/// apart alias; each with partners at about the distance from it.
RandomMeshCase MakeAliasingKeyCase(std::mt19937_64& rng, int32_t max_vertices);

/// Many distinct cells on a regular stride in key space (several strides and
/// cell widths), each holding a point and partners at about the distance.
RandomMeshCase MakeStridedCellCase(std::mt19937_64& rng, int32_t max_vertices);

/// With Middle point on (mostly), points chosen, by following the merge, to
/// pull many kept vertices onto one spot; then points one float step within
/// and beyond the distance of the spot and of the kept vertices.
RandomMeshCase MakeGatheringCase(std::mt19937_64& rng, int32_t max_vertices);

/// Distance 0 or subnormal (1e-45, 1e-40, 1e-38, 1e-35) with distinct points
/// one or a few float steps apart: signed zeros, subnormal coordinates and
/// neighbours of ordinary values.
RandomMeshCase MakeTinyDistanceCase(std::mt19937_64& rng, int32_t max_vertices);

/// A dense block of points spaced just over the distance in random order, a
/// few outliers inside it, and points at exactly the distance from some of
/// its points.
RandomMeshCase MakeCrowdedCellCase(std::mt19937_64& rng, int32_t max_vertices);

/// With Middle point on (mostly), kept vertices walked one by one into a
/// crowd around a spot (a shell just inside, at or just past the distance, or
/// a ball within reach of the spot or about at it), queries at and near the
/// spot between and after the walks, and pulls that move crowd members a
/// little in or out of the spot's reach.
RandomMeshCase MakeWalkedCrowdCase(std::mt19937_64& rng, int32_t max_vertices);
