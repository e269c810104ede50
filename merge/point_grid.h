// A hash grid over the surviving selected vertices, used by the merge to find
// the lowest-index vertex within reach of a query point without scanning every
// earlier vertex.
//
// Cells are cubes several times the query radius wide. A query visits every
// cell that the query cube (widened by a small relative slack, so that rounding
// can never hide a candidate) touches and scans all entries there; the exact
// distance test decides. Entries hold their vertex's current position, so a
// vertex that moves is unlinked from its cell and relinked in its new one.
#pragma once

#include <cmath>
#include <cstdint>

#include "mesh_records.h"

struct PointGridEntry {
    float X, Y, Z;
    int32_t Vertex;  ///< index in the vertex array
    int32_t Next;    ///< next entry in the same cell, or -1
};

struct PointGrid {
    // Geometry of the cells: cell coordinate = floor((x - Origin) * InverseCell),
    // clamped to 0..kCellLimit; every step is monotone in x, which is what keeps
    // the query range conservative.
    double OriginX, OriginY, OriginZ;
    double InverseCell;
    double QueryRadius;  ///< the widened reach used to pick cells

    // Open-addressed table of occupied cells: Keys[s] is a packed cell
    // coordinate or kEmptyKey, Heads[s] its first entry.
    uint64_t* Keys;
    int32_t* Heads;
    uint32_t SlotMask;

    uint32_t CellCount;       ///< occupied slots

    PointGridEntry* Entries;  ///< one per inserted vertex, in insertion order
    int32_t EntryCount;
    int32_t EntryCapacity;    ///< allocated entries
    int32_t EntryLimit;       ///< vertices the grid was created for
};

/// Whether a vertex takes part in the search: selected, with a finite
/// position. Any other vertex survives untouched.
inline bool IsGridCandidate(const VertexRecord& v) {
    return v.Selected != 0 && std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

/// Prepares an empty grid for the candidates (IsGridCandidate)
/// among vertices[0..vertex_count-1], queried with reach distance (which must
/// be a non-negative number). Returns false when the storage cannot be
/// allocated; the grid then holds nothing to release.
bool PointGridCreate(PointGrid* grid, const VertexRecord* vertices, int32_t vertex_count, double distance);

/// Releases the grid's storage; safe on a grid that failed to be created.
void PointGridDestroy(PointGrid* grid);

/// Adds vertex with its position, which must lie inside the bounding box of
/// the positions the grid was created for. Each vertex is added at most once,
/// at most as many as the grid was created for. Returns false when the cell
/// table cannot grow; the grid is unchanged then.
bool PointGridInsert(PointGrid* grid, int32_t vertex, float x, float y, float z);

/// Returns the entry of the lowest vertex index in the grid whose current
/// position lies within reach of point (a distance, as PointDistance computes
/// it, not greater than distance), or -1 when there is
/// none.
int32_t PointGridFindLowest(const PointGrid* grid, const VertexRecord& point, double distance);

/// Moves the vertex of entry to a new position inside the bounding box.
/// Returns false when the cell table cannot grow; the grid is unchanged then.
bool PointGridMove(PointGrid* grid, int32_t entry, float x, float y, float z);
