// A search grid over the surviving selected vertices, used by the merge to
// find the lowest-index vertex within reach of a query point without scanning
// every earlier vertex (at every distance but 0, where a vertex joins only
// one at its very position: exact_index.h). Internal to merge/.
//
// Top cells are twenty reaches wide (a query of a surface mesh mostly touches
// one), keyed as grid_keys.h says and kept in the seeded table of
// cell_table.h. A cell holds a list of its entries in ascending order, or,
// once the list grew crowded, a node dividing the cell into sub-cells about
// 1.25 reaches wide (up to 16 along an axis, at most 4 sub-cells an entry,
// doubling along an axis as the entries grow), whose sub-cells hold lists. A
// list narrower than two sub-cells splits only past 64 entries, over the
// bounds of its own entries (a crowd's node), and so on down.
//
// What bounds one query, whatever the input:
// - its box (the reach, widened by a relative 2^-20 so that rounding never
//   hides a candidate) touches at most 3 top cells along each axis, because
//   top cells are wider than the box and far-out float32 values lie at least
//   half a cell apart; each lookup probes at most kCellProbeLimit + 1 slots;
// - in a node it touches at most 4 sub-cells along an axis (they are at least
//   0.94 reaches wide); a list holds at most 16 entries unless its region is
//   narrower than two sub-cells, then at most 64, and beyond that only when
//   its entries all coincide (one test answers for them all);
// - lists ascend, so a walk stops at its first hit or past the best so far;
// - a node is entered only when its bounds (which hold every position that
//   entered it) come within reach; a crowd's node is also passed over when
//   its lowest index is not below the best so far, and answers at once when
//   its lowest entry is within reach, which it is whenever its bounds lie
//   wholly within reach (grid_crowds.h);
// - a query at the very point of one of the last 8 queries that entered a
//   crowd's node is answered by that query's answer, kept true through every
//   insert and move since (at most 8 exact tests each while any is kept;
//   all are forgotten after 256 queries that none answered).
// Without Middle point kept vertices lie more than the distance apart, so no
// list reaches 64 entries in a narrow region and there are no crowds' nodes:
// the rules above bound a query by a constant. With Middle point kept
// vertices can be walked together without limit, and what a file can still
// make grow is a crowd that lies out of reach of the query but closer to it
// than the bounds of its nodes can tell (a shell just past the distance
// around the point): a query there tests every such entry the nodes' bounds
// let through, up to the whole crowd, unless it repeats a remembered point.
#pragma once

#include <cmath>
#include <cstdint>

#include "cell_table.h"
#include "grid_keys.h"
#include "mesh_records.h"
#include "reach_test.h"

/// One surviving selected vertex: its current position and the next entry
/// in its list (one of a higher index after compaction), or -1. The vertex's
/// index after compaction, which orders the lists, lies at the same place in
/// PointGrid::EntryIndex: two blocks of 16 and 4 bytes an entry rather than
/// one of 20, which a 32-bit process finds room for at larger counts.
/// Entries move in the arrays when the grid lays them out again, so an
/// entry's number is only its place.
struct PointGridEntry {
    float X, Y, Z;
    int32_t Next;
};
static_assert(sizeof(PointGridEntry) == 16, "four 32-bit fields, no padding");

/// Most sub-cells of a node along one axis.
constexpr int32_t kMaxNodeSplit = 16;

/// A crowded cell or sub-cell, split into Split[0] x Split[1] x Split[2]
/// sub-cells over the bounds its entries had when it split. A link (a
/// cell's, or a sub-cell's) is -1 for an empty list, an entry number (>= 0)
/// for the head of a list, or -2 - n for node n.
struct PointGridNode {
    float Low[3], High[3];  ///< bounds of every position that entered the node
    double Origin[3];       ///< sub-cell of x: floor((x - Origin) * Inverse), clamped
    double Inverse[3];      ///< Split / extent, 0 along an axis of no extent
    int32_t Split[3];       ///< sub-cells along each axis, 1 to kMaxNodeSplit
    int32_t FirstChild;     ///< links of the sub-cells in PointGrid::Children, x slowest
    int32_t Count;          ///< entries under the node
    /// The entry of the lowest NewIndex under the node, or -1 when that is
    /// not known (the node is empty, or its lowest entry left it, or the
    /// entries were laid out again since); LowestIndex is then still at most
    /// the NewIndex of every entry under the node (INT32_MAX when empty).
    int32_t LowestEntry;
    int32_t LowestIndex;
    /// 1 for a node split over the bounds of a crowd narrower than a
    /// sub-cell (which only Middle point can gather), 0 for one dividing a
    /// cell or a sub-cell.
    int32_t Crowd;
};
static_assert(sizeof(PointGridNode) == 104, "no padding");

/// A costly query's point (its coordinates' bits) and answer, kept true
/// while the grid changes: an insert or a move that comes within reach of
/// the point with a lower index, or the answer moving out of reach, updates
/// it or forgets it; a layout of the entries forgets every one.
struct PointGridRecall {
    uint32_t X, Y, Z;
    int32_t Entry;  ///< the answer's entry, -1 for none
    int32_t Index;  ///< its NewIndex, INT32_MAX for none
};

/// Costly queries remembered at once.
constexpr int32_t kRecallSlots = 8;

struct PointGrid {
    GridKeys Keys;       ///< top cells
    ReachTest Reach;     ///< the exact test
    double QueryRadius;  ///< the widened reach used to pick cells and pass over nodes
    double ReachInCells; ///< QueryRadius / top cell width, with a margin for rounding (see GridBoxCells)
    double SplitWidth;   ///< the width of sub-cells a split aims at
    CellTable Cells;

    PointGridEntry* Entries;  ///< list by list as last laid out, later ones in insertion order
    int32_t* EntryIndex;      ///< each entry's vertex index after compaction
    int32_t EntryCount;
    int32_t LaidOutCount;  ///< entries at the last layout
    /// Whether the entries were never laid out, so that their numbers ascend
    /// with their EntryIndex: a walk then orders them by number and reads
    /// EntryIndex only for its answer.
    bool InIndexOrder;
    int32_t EntryCapacity;
    int32_t EntryLimit;  ///< most entries the grid may need (the vertex count)

    PointGridNode* Nodes;
    int32_t NodeCount;
    int32_t NodeCapacity;
    int32_t* Children;  ///< links of every node's sub-cells
    int32_t ChildCount;
    int32_t ChildCapacity;

    // Whether the vertices come in no spatial order: over each window of
    // queries, how many had an own top cell not next to the last query's,
    // and the same over the whole windows since the entries last moved
    // (whether the merge loads what cells name ahead and lays the entries out
    // again). They decide nothing but speed.
    int32_t LastX, LastY, LastZ;
    const int32_t* LastLink;  ///< the last query's own cell's link, or null when it had none
    uint32_t LastMoves;       ///< Cells.Moves when LastLink was taken
    uint32_t WindowQueries;
    uint32_t WindowJumps;
    uint32_t PeriodQueries;
    uint32_t PeriodJumps;

    PointGridRecall Recall[kRecallSlots];
    uint32_t RecallValid;  ///< bit s set while Recall[s] holds
    uint32_t RecallNext;   ///< the slot the next costly query takes
    uint32_t RecallMisses; ///< queries in a row that no remembered one answered
};

/// What a query learnt, for the insert or the move that follows it before
/// the grid changes: the point's own top cell and its link, null when that
/// cell is not in the table; the top cell and link of the entry found.
struct PointGridPlace {
    int32_t X, Y, Z;
    const int32_t* Link;
    int32_t HitX, HitY, HitZ;
    const int32_t* HitLink;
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

/// What a query needs of its point before it reads the grid, found a few
/// vertices ahead (PointGridLookAhead) while the table slot of the point's
/// cell loads: the point's own top cell and the top cells its box reaches,
/// which depend only on the point, and that cell's home slot, which holds
/// while the table's slots do not move.
struct PointGridAhead {
    int32_t X, Y, Z;  ///< the own top cell, unless Box is kAheadFar
    /// Bit a (0 = x, 1 = y, 2 = z): the box may reach the cell below along
    /// axis a; bit 3 + a: the cell above. 0: the box lies in the own cell.
    /// kAheadFar: the box reaches more than one cell of a point too far out
    /// for those bits (or cells have no finite width); its keys are found
    /// the long way.
    uint32_t Box;
    uint32_t Home;   ///< home slot of the own cell when Cells.Moves was Moves
    uint32_t Moves;
};
constexpr uint32_t kAheadFar = 1u << 6;

/// Fills ahead for a query at (x, y, z) and starts loading the table slot
/// of its own top cell. Changes nothing in the grid; any coordinates, also
/// those of a vertex that never comes to a query.
void PointGridLookAhead(const PointGrid* grid, float x, float y, float z, PointGridAhead* ahead);

/// Returns the entry of the lowest vertex whose current position lies within
/// reach of the finite point (x, y, z): a distance, computed as PointDistance
/// does, not greater than the grid's distance. -1 when there is none. ahead
/// is what PointGridLookAhead found of the point, at any time before;
/// place receives what the query learnt.
int32_t PointGridFindLowest(PointGrid* grid, const PointGridAhead& ahead, float x, float y, float z,
                            PointGridPlace* place);

/// Adds the vertex at (x, y, z), finite, that the query of place missed, by
/// its index after compaction, which must be higher than that of every vertex
/// added before. Returns false when the storage cannot grow; the grid is
/// unchanged then.
bool PointGridInsert(PointGrid* grid, const PointGridPlace& place, int32_t new_index, float x, float y, float z);

/// Moves entry, which the query of place found, at a point of that query's
/// own top cell, to (x, y, z): the midpoint of the two, finite. Returns false
/// when the cell table cannot grow; the grid is unchanged then.
bool PointGridMove(PointGrid* grid, const PointGridPlace& place, int32_t entry, float x, float y, float z);

/// Whether the queries since the entries last moved jumped on more than one
/// vertex in three, so that loading what cells name ahead pays (a mesh in
/// file order finds its lists in cache: a scanned dragon's soup jumps on a
/// fifth of its vertices).
inline bool PointGridWantsPrefetch(const PointGrid* grid) { return grid->PeriodJumps > grid->PeriodQueries / 3; }

/// Whether the second stage of the look-ahead pays: the vertices come in no
/// spatial order and most cells pack (what the slot of a wide cell names is
/// read only through its record, whose load a hint would wait for).
inline bool PointGridWantsDeepPrefetch(const PointGrid* grid) {
    return PointGridWantsPrefetch(grid) && uint32_t(grid->Cells.WideCount) <= grid->Cells.Count / 4;
}

/// The second stage of the hint, for a query whose slot PointGridLookAhead
/// asked for a few vertices before: reads the slot and starts loading what
/// it names, a list's first entry or a node. Changes nothing.
void PointGridPrefetchList(const PointGrid* grid, const PointGridAhead& ahead);
