// A hash grid over the surviving selected vertices, used by the merge to find
// the lowest-index vertex within reach of a query point without scanning every
// earlier vertex.
//
// Cell keys do not depend on where the other points lie: along each axis a
// coordinate's key is its cell number while that stays below 2^24 in
// magnitude, and beyond that the rank of the coordinate among the float32
// values, where neighbouring values are already about a cell apart. The key is
// monotone in the coordinate, so the keys of a query box's corners bound the
// keys of every point inside it, over the whole float32 range.
//
// A query visits every cell that its box (the reach, widened by a small
// relative slack so that rounding can never hide a candidate) touches; the
// exact distance test decides. Entries are numbered in insertion order, which
// is ascending vertex order, and each cell lists its entries in ascending
// order, so the first entry within reach in a cell is that cell's best.
//
// Cells start twenty reaches wide, which suits surface meshes (a query mostly
// touches one cell). When queries keep testing many entries (points that fill
// a volume, or a reach large against the mesh) the grid is rebuilt with
// narrower cells. The lists of a query's cells are walked side by side, so
// that their loads overlap.
#pragma once

#include <cmath>
#include <cstdint>

#include "mesh_records.h"

/// One surviving selected vertex: its current position and the next entry in
/// its cell (a higher entry number), or -1.
struct PointGridEntry {
    float X, Y, Z;
    int32_t Next;
};
static_assert(sizeof(PointGridEntry) == 16, "four entries to a cache line");

/// The key of a cell in the open-addressed table: 21 bits of each axis key
/// packed into 63 bits, so cells 2^21 cells apart share a slot and a list.
/// That only adds candidates, which the exact test sorts out. High is all
/// ones in an empty slot, a value no packed key has.
struct PointGridKey {
    uint32_t Low, High;
};
static_assert(sizeof(PointGridKey) == 8, "keys are two 32-bit words");

struct PointGrid {
    // Cell geometry: see PointGridAxisKey.
    double InverseCell;  ///< 1 / cell width
    int32_t FarBase;     ///< float32 bit pattern where keys switch from cell numbers to float ranks
    double CellInReach;  ///< cell width in query radii
    double QueryRadius;  ///< the widened reach used to pick cells

    // The table: Keys[s] and Heads[s], the first (lowest) entry of the cell,
    // -1 in an empty slot. Two arrays rather than one of slots, so that the
    // largest block a huge table needs stays two thirds of its size.
    PointGridKey* Keys;
    int32_t* Heads;
    uint32_t SlotMask;
    int32_t SlotShift;   ///< 32 - log2(slot count)
    uint32_t CellCount;  ///< occupied slots

    PointGridEntry* Entries;  ///< in insertion order
    int32_t* EntryNewIndex;   ///< index of each entry's vertex after compaction
    int32_t EntryCount;
    int32_t EntryCapacity;
    int32_t EntryLimit;  ///< most entries the grid may need (the vertex count)

    // Query statistics of the current window, which decide when cells narrow.
    uint32_t WindowQueries;
    uint32_t WindowTests;
    bool CellsSettled;  ///< no further narrowing
};

/// Whether a vertex takes part in the search: selected, with a finite
/// position. Any other vertex survives untouched.
inline bool IsGridCandidate(const VertexRecord& v) {
    return v.Selected != 0 && std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

/// Prepares an empty grid for up to vertex_count entries, queried with reach
/// distance (a non-negative number, possibly infinite). Returns false when the
/// storage cannot be allocated; the grid is then safe to destroy.
bool PointGridCreate(PointGrid* grid, int32_t vertex_count, double distance);

/// Releases the grid's storage; safe on a grid that failed to be created.
void PointGridDestroy(PointGrid* grid);

/// Adds a vertex by its index after compaction, which must be higher than
/// that of every vertex added before, at a finite position. Returns false when the storage cannot grow;
/// the grid is unchanged then.
bool PointGridInsert(PointGrid* grid, int32_t new_index, float x, float y, float z);

/// Returns the lowest entry (and so the lowest vertex) whose current position
/// lies within reach of the finite point (x, y, z): a distance, computed as
/// PointDistance does, not greater than distance. -1 when there is none.
/// May narrow the cells of the grid, which changes no entry; when that fails
/// for lack of memory the grid keeps its cells.
int32_t PointGridFindLowest(PointGrid* grid, float x, float y, float z, double distance);

/// Hints that a query at (x, y, z) follows soon: starts loading the table
/// slot of the point's own cell, or, once cells have narrowed, of every cell
/// of its box. Changes nothing.
void PointGridPrefetchSlot(const PointGrid* grid, float x, float y, float z);

/// Moves entry to a new finite position. Returns false when the cell table
/// cannot grow; the grid is unchanged then.
bool PointGridMove(PointGrid* grid, int32_t entry, float x, float y, float z);
