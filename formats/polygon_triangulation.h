// Splitting one polygon of a mesh file into triangles that cover it exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

/// Work arrays of TriangulatePolygon, kept by the caller across polygons so
/// that a file of many polygons allocates only for its largest one.
struct TriangulationScratch {
    std::vector<double> Plane;     ///< u, v per corner in the polygon's plane
    std::vector<uint32_t> Prev;    ///< the ring of corners not yet cut off
    std::vector<uint32_t> Next;
    std::vector<uint32_t> CellStart;    ///< grid of large polygons: first entry per cell
    std::vector<uint32_t> CellCorners;  ///< corners by cell
    std::vector<uint8_t> Gone;          ///< corners cut off
    std::vector<uint32_t> Shared;       ///< corners at the place of an ear's corner
    double Origin[2] = {0, 0};          ///< the grid's lower corner
    double CellsPer[2] = {0, 0};        ///< cells per unit along u and v
    uint32_t Cells[2] = {0, 0};         ///< cells along u and v
    size_t WindingWork = 0;             ///< edges walked for winding numbers
    size_t Work = 0;                    ///< corners looked at by ear tests
    bool Indexed = false;
};

/// Splits the polygon whose k corners are corners[0..k-1] (indices into
/// positions, x, y, z per vertex) into exactly k - 2 triangles, written to out
/// as corner numbers 0..k-1 (3 * (k - 2) entries), each in the polygon's
/// winding; the caller maps them to vertices and to any per-corner data.
/// Returns the number of triangles written (0 when k < 3).
///
/// The polygon is projected onto the coordinate plane closest to its Newell
/// plane and cut by ear clipping, so that the triangles lie inside it and
/// their areas there sum to its area. The polygon may touch itself: a hole
/// joined to the outline by a bridge edge walked there and back (a corner
/// place or vertex visited twice) is left uncovered. Repeated corners and
/// corners on a straight line become triangles of zero area. Time grows
/// about linearly with k for most shapes (a grid finds the corners near an
/// ear).
///
/// A polygon that crosses itself has no such cut. Where no ear is left, the
/// remaining corners are cut off in ring order anyway, convex ones first, so
/// that k - 2 triangles still come out; they may overlap or leave the
/// polygon, and *inside (when not null) is set to false. A polygon whose
/// Newell normal is zero (all corners on a line or at one place, or loops
/// that cancel) becomes the fan (0, i, i + 1); *inside is false when a
/// triangle of that fan has area. A polygon with a non-finite coordinate
/// becomes the same fan and counts as inside. Otherwise *inside is true.
size_t TriangulatePolygon(const float* positions, const int32_t* corners, size_t k, uint32_t* out,
                          TriangulationScratch* scratch, bool* inside = nullptr);
