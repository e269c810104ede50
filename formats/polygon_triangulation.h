// Splitting one polygon of a mesh file into triangles that cover it exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/// Work arrays of TriangulatePolygon, kept by the caller across polygons so
/// that a file of many polygons allocates only for its largest one.
struct TriangulationScratch {
    std::vector<double> Plane;  ///< u, v per corner in the polygon's plane
    std::vector<uint32_t> Prev;
    std::vector<uint32_t> Next;
};

/// Splits the polygon whose k corners are corners[0..k-1] (indices into
/// positions, x, y, z per vertex) into exactly k - 2 triangles, written to out
/// as corner numbers 0..k-1 (3 * (k - 2) entries), each in the polygon's
/// winding; the caller maps them to vertices and to any per-corner data.
///
/// The polygon is projected onto the plane of its Newell normal and cut by ear
/// clipping, so concave polygons are covered without overlap. Corners on a
/// straight line or repeated become zero-area ears; what is left when no ear
/// exists (a self-intersecting remainder) and polygons without a normal
/// become fans. Returns the number of triangles written (0 when k < 3).
size_t TriangulatePolygon(const float* positions, const int32_t* corners, size_t k, uint32_t* out,
                          TriangulationScratch* scratch);
