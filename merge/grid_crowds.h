// What the search grid keeps so that crowds of kept vertices cost a query
// little: the lowest entry of each node, which answers for a node that lies
// wholly within reach, and the last query's answer, which answers a query at
// the same point again while no change of the grid could alter it. Internal
// to merge/.
#pragma once

#include <cstdint>

#include "point_grid.h"

namespace point_grid_internal {

// Nodes with fewer entries than this are walked rather than tested whole:
// the test costs about as much as a few entries.
constexpr int32_t kWholeNodeEntries = 8;

// Whether every position within the node's bounds lies within reach of the
// point (px, py, pz): the corner farthest along each axis passes the exact
// test. The test's arithmetic is monotone in the axis differences, so each
// entry under the node passes it too.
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

// The answer of the last query when the point (x, y, z) is that query's and
// the answer still holds: true, with *entry the answer (-1 for none) and
// place what a query would have told. False otherwise.
bool RecallQuery(PointGrid* grid, float x, float y, float z, PointGridPlace* place, int32_t* entry);

// Keeps the answer of a query at (x, y, z) as the last one.
void RememberQuery(PointGrid* grid, float x, float y, float z, int32_t entry);

// Keeps the last answer true when entry (of NewIndex index) comes to
// (x, y, z), by an insert or a move.
void RecallSeesEntry(PointGrid* grid, int32_t entry, int32_t index, float x, float y, float z);

}  // namespace point_grid_internal
