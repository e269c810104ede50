// The internals of the search grid that its files share: the tuning
// constants, the sub-cells of a node, and the functions that keep the entry
// lists and the nodes. Internal to merge/ (point_grid.h is the interface).
#pragma once

#include <cstdint>

#include "point_grid.h"

namespace point_grid_internal {

// Widening of the reach used to pick cells and pass over nodes. The distance
// test works on axis differences and bounds computed in double precision,
// which differ from the exact ones by far less than this.
constexpr double kReachSlack = 1.0 / 1048576.0;  // 2^-20

// Top cells are this many query radii wide: a query of a surface mesh then
// touches one cell most of the time.
constexpr double kTopCellReaches = 20.0;
// A list splits into a node once it holds more than kListSplit entries over
// a region at least two sub-cells wide; in a narrower one only a list of
// more than kListCrowded entries splits, which, without Middle point,
// packing rules out.
constexpr int32_t kListSplit = 16;
constexpr int32_t kListCrowded = 64;
// Sub-cells a node may have for each entry under it, which bounds what the
// nodes take beside the entries.
constexpr int32_t kChildrenPerEntry = 4;

constexpr int32_t kInitialEntries = 1 << 12;
constexpr int32_t kInitialNodes = 16;

// Queries per window of the scatter count. Decides only whether what cells
// name is loaded ahead and entries are laid out again.
constexpr uint32_t kWindowQueries = 256;

// Whether laying the entries out list by list pays: the queries since the
// entries last moved jumped on more than one vertex in three, and lists
// hold two entries a cell or more (lists of one entry, as cells far
// narrower than a soup's spacing give it, are one line wherever they lie).
// A mesh in file order steps mostly to neighbouring cells (a scanned
// dragon's soup jumps on about a fifth of its vertices, in bursts that a
// single window would mistake for scatter); a soup whose facets come in
// random order jumps once a facet at least, points in no order on nearly
// every vertex.
inline bool ScatteredSinceMoved(const PointGrid* grid) {
    return PointGridWantsPrefetch(grid) && uint32_t(grid->EntryCount) / 2 >= grid->Cells.Count;
}

inline bool IsNode(int32_t link) { return link <= -2; }
inline int32_t NodeOf(int32_t link) { return -2 - link; }

// The sub-cell of x along one axis of a node: monotone in x and clamped, so
// the sub-cells of a box's bounds enclose those of every point inside it.
inline int32_t SubCell(const PointGridNode& node, int axis, double x) {
    const double v = (x - node.Origin[axis]) * node.Inverse[axis];
    if (!(v >= 1.0)) {
        return 0;  // also 0 * inf along an axis of no extent
    }
    const int32_t last = node.Split[axis] - 1;
    return v >= double(last) ? last : static_cast<int32_t>(v);
}

inline int32_t ChildOf(const PointGridNode& node, const PointGridEntry& e) {
    return (SubCell(node, 0, e.X) * node.Split[1] + SubCell(node, 1, e.Y)) * node.Split[2] + SubCell(node, 2, e.Z);
}

inline int32_t* ChildLink(PointGrid* grid, const PointGridNode& node, const PointGridEntry& e) {
    return &grid->Children[node.FirstChild + ChildOf(node, e)];
}

inline void Extend(PointGridNode* node, const PointGridEntry& e) {
    const float p[3] = {e.X, e.Y, e.Z};
    for (int a = 0; a < 3; ++a) {
        if (p[a] < node->Low[a]) node->Low[a] = p[a];
        if (p[a] > node->High[a]) node->High[a] = p[a];
    }
}

// Whether every position that entered the node is one and the same point:
// then each of its entries is within reach of a query or none is.
inline bool IsPointNode(const PointGridNode& node) {
    return node.Low[0] == node.High[0] && node.Low[1] == node.High[1] && node.Low[2] == node.High[2];
}

// Moves the entries into a new array of capacity entries, each list's
// entries side by side and a node's lists in the order of its sub-cells, so
// that a walk of a list reads consecutive memory however the vertices were
// ordered, and the lists of sub-cells side by side lie side by side. False,
// changing nothing, when the arrays cannot be allocated.
bool LayOut(PointGrid* grid, int32_t capacity);

// Entries grow with the survivors rather than being sized for every vertex up
// front: most selected vertices of a welded mesh never get one. Growing lays
// them out list by list when the vertices come in no spatial order.
bool ReserveEntry(PointGrid* grid, int32_t wanted);


bool ReserveNode(PointGrid* grid);

// Splits the list at *link, of length entries, when it is crowded: longer
// than kListSplit over a region at least two sub-cells wide, or longer than
// kListCrowded, which distinct kept vertices more than the distance apart
// cannot be in a narrower one. A list divides its region (a top cell along
// its near axes, a sub-cell along the axes its node divides), so that the
// node can widen later, or the bounds of its entries along other axes.
void SplitIfCrowded(PointGrid* grid, int32_t* link, int32_t length, const int32_t* cell, const PointGridNode* parent,
                    const PointGridEntry& e);

// Doubles the sub-cells of a node along every axis where they are still
// wider than a split aims at, when every sub-cell holds a list: each new
// sub-cell lies inside one old one (the same origin, twice the inverse, so
// the old mapping's floor nests the new one's exactly), and each old list
// splits in order among its new sub-cells. Rebuilding the node rather than
// hanging nodes under it keeps a crowded region one level deep. Needs the
// room ReserveNode made; false when the node was left as it was.
bool WidenNode(PointGrid* grid, int32_t node_index);

// Puts entry (its position set) into the list it belongs to under the link
// *top of top cell cell (its three keys), in ascending order, widening the bounds of every node on the
// way, and splits that list when it grew crowded and a node can be had.
void PlaceEntry(PointGrid* grid, int32_t* top, const int32_t* cell, int32_t entry);

// The link of the list that holds an entry at position e under the cell
// link *top.
int32_t* ListOf(PointGrid* grid, int32_t* top, const PointGridEntry& e);

// ListOf for an entry about to leave its list: every node on the way counts
// one entry less.
int32_t* ListLeaving(PointGrid* grid, int32_t* top, const PointGridEntry& e);


void Unlink(PointGrid* grid, int32_t* list, int32_t entry);

}  // namespace point_grid_internal
