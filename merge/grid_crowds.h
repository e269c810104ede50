// What the search grid keeps so that crowds of kept vertices (which only
// Middle point can gather) cost a query little: the lowest entry of each
// node, which answers for a crowd's node whose lowest entry is within reach
// (always so when the node lies wholly within reach), and the answers of the
// last queries that entered a crowd's node, which answer a query at the same
// point again, kept true through every change of the grid. Internal to
// merge/.
#pragma once

#include <cstdint>

#include "point_grid.h"

namespace point_grid_internal {

// Crowds' nodes with fewer entries than this are walked rather than
// answered by their lowest entry: the walk costs about as little.
constexpr int32_t kWholeNodeEntries = 8;

// Whether every position within the node's bounds lies within reach of the
// point (px, py, pz): the corner farthest along each axis passes the exact
// test. The test's arithmetic is monotone in the axis differences, so each
// entry under the node passes it too. Decides only whether a node's lowest
// entry is worth finding again: that entry is then tested itself.
bool NodeWithinReach(const PointGrid* grid, const PointGridNode& node, double px, double py, double pz);

// The entry of the lowest NewIndex under node (which holds at least one),
// found again from its sub-cells when it is not known and kept in the node.
int32_t NodeLowest(PointGrid* grid, PointGridNode* node);

// The node fields of an entry coming in under node, and of one leaving it
// (after Count was lowered).
inline void NodeTakes(PointGridNode* node, int32_t entry, int32_t index) {
    if (index <= node->LowestIndex) {
        node->LowestEntry = entry;
        node->LowestIndex = index;
    }
}
inline void NodeGives(PointGridNode* node, int32_t entry) {
    if (node->Count == 0) {
        node->LowestEntry = -1;
        node->LowestIndex = INT32_MAX;
    } else if (node->LowestEntry == entry) {
        node->LowestEntry = -1;
    }
}

// Remembered queries are all forgotten after this many queries in a row
// that none of them answered, so that no later change pays for them.
constexpr uint32_t kRecallMisses = 256;

// The answer of a remembered query when the point (x, y, z) is that query's:
// true, with *entry the answer (-1 for none) and place what the query would
// have told. False otherwise.
bool RecallQuerySlow(PointGrid* grid, float x, float y, float z, PointGridPlace* place, int32_t* entry);
inline bool RecallQuery(PointGrid* grid, float x, float y, float z, PointGridPlace* place, int32_t* entry) {
    return grid->RecallValid != 0 && RecallQuerySlow(grid, x, y, z, place, entry);
}

// Remembers the answer of a query at (x, y, z), in place of the oldest one,
// when it entered a crowd's node. Elsewhere the lists' limits bound a query
// (and without Middle point there are no crowds), so that a memory kept true
// through every later change would not pay.
void RememberQuerySlow(PointGrid* grid, float x, float y, float z, int32_t entry);
inline void RememberQuery(PointGrid* grid, float x, float y, float z, int32_t entry, bool crowded) {
    if (crowded) {
        RememberQuerySlow(grid, x, y, z, entry);
    }
}

// Keeps every remembered answer true when entry (of NewIndex index) comes to
// (x, y, z), by an insert or a move.
inline void RecallSeesEntry(PointGrid* grid, int32_t entry, int32_t index, float x, float y, float z);
void RecallSeesEntrySlow(PointGrid* grid, int32_t entry, int32_t index, float x, float y, float z);
inline void RecallSeesEntry(PointGrid* grid, int32_t entry, int32_t index, float x, float y, float z) {
    if (grid->RecallValid != 0) {
        RecallSeesEntrySlow(grid, entry, index, x, y, z);
    }
}

}  // namespace point_grid_internal
