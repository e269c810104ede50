// Point sets of the hostile-workload table that are made of points alone (no
// mesh): natural arrangements in hostile orders and crafted ones aimed at the
// search grid merge/ had at commit b1ace3b (cell keys of 21 bits per axis, a
// fixed slot hash, one cell width for the whole mesh, lists walked entry by
// entry). Every function is deterministic: only integer arithmetic, IEEE
// +, -, *, / and sqrt, so that every platform builds the same bytes. Each
// returns exactly count points (the caller takes them three at a time as
// facets).
#pragma once

#include <cstddef>
#include <vector>

#include "mesh_records.h"
#include "soup.h"

/// A plane lattice (z = 0) spaced 1.001, rows of 1622 points, in row order,
/// or in random order when shuffled is set. Timed at distance 1.
std::vector<VertexRecord> PlaneSheetPoints(size_t count, bool shuffled, SoupRandom& random);

/// The same lattice in random order, but every thousandth point taken up by
/// a copy of the one before it 0.5 above the sheet: a mesh in no order where
/// one vertex in a thousand joins (too few for a sample of 8,192 to see).
/// Timed at distance 1.
std::vector<VertexRecord> PlaneNearCopyPoints(size_t count, SoupRandom& random);

/// 60% of the points in 2,000 clusters, roughly Gaussian, whose widths (one
/// standard deviation) range geometrically from 0.3 to 30, 40% uniform
/// background about 8 apart, all in one cube, in random order. Timed at
/// distance 1.
std::vector<VertexRecord> MultiScalePoints(size_t count, SoupRandom& random);

/// Distinct points, none within distance of another, whose cell keys in the
/// b1ace3b grid agree in their low 21 bits once its cells have narrowed to
/// their narrowest (2.5 query radii): sites 2^21 cells apart, 15 per axis
/// (8 below 216,000 points), coordinates within ±3.7e6, each site holding the
/// same pattern of one point per cell. distance is the distance the workload
/// is timed at.
std::vector<VertexRecord> AliasNearPoints(size_t count, float distance);

/// Distinct points far out (coordinates from 1e8 up), where keys are float32
/// ranks: every coordinate's bit pattern differs from the others' by a
/// multiple of 2^21, so all points share one list of the b1ace3b grid at
/// every cell width. In an order where all three axes vary.
std::vector<VertexRecord> AliasFarPoints(size_t count);

/// Distinct points, one per cell of the b1ace3b grid's widest cells (20
/// query radii), whose packed cell keys all hash to one home slot at every
/// table size: the hash's steps are inverted for a fixed value. Coordinates
/// within about ±2.1e6.
std::vector<VertexRecord> CollidingKeyPoints(size_t count, float distance);

/// With Middle point on, an order of joins that walks many kept vertices onto
/// one spot near the origin, then queries just out of reach of that spot: on
/// each face of the cube ±1.9, G x G kept vertices spaced 1.01 distances (G
/// grows with count, at most 30), each walked in turn, last first, inwards
/// and then straight to the spot by joiners 0.9 distances ahead of it, then
/// queries on the eight diagonals 1.05 distances from the spot. All
/// coordinates within ±2. piled receives 6 G^2, the kept vertices that end
/// on the spot.
std::vector<VertexRecord> GatheringPoints(size_t count, float distance, size_t* piled);

/// Distinct points whose coordinates are small multiples of 2^-116 (about
/// 1.2e-35), all far inside one cell of any grid with cells no narrower than
/// 2^-100, in random order. For distances 0 and 1e-35: none joins.
std::vector<VertexRecord> TinyCoordinatePoints(size_t count, SoupRandom& random);

/// Reorders items uniformly at random (Fisher-Yates on SoupRandom).
template <typename T>
void ShuffleItems(std::vector<T>* items, SoupRandom& random) {
    for (size_t k = items->size(); k > 1; --k) {
        const size_t j = size_t(random.Next() % k);
        std::swap((*items)[k - 1], (*items)[j]);
    }
}
