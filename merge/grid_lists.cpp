// The entry lists of the search grid: where entries live, how a list takes
// one in order and gives one up, and how the entries are laid out again.

#include "grid_crowds.h"
#include "grid_internal.h"
#include "merge_allocator.h"

namespace point_grid_internal {
namespace {

// Moves the list at *at, and every list under it when it is a node (its
// sub-cells in order, x slowest), to entries and index from *count on,
// each list's entries side by side, and links them there.
void CopyLists(PointGrid* grid, int32_t* at, PointGridEntry* entries, int32_t* index, int32_t* count) {
    if (IsNode(*at)) {
        const PointGridNode& node = grid->Nodes[NodeOf(*at)];
        const int32_t children = node.Split[0] * node.Split[1] * node.Split[2];
        for (int32_t c = 0; c < children; ++c) {
            CopyLists(grid, &grid->Children[node.FirstChild + c], entries, index, count);
        }
        return;
    }
    while (*at >= 0) {
        const int32_t placed = (*count)++;
        entries[placed] = grid->Entries[*at];
        index[placed] = grid->EntryIndex[*at];
        *at = placed;
        at = &entries[placed].Next;
    }
}

// Room for one more node. A node that cannot be had leaves its list long,
// which costs time, never an answer, so this never fails a merge.
bool ReserveChildren(PointGrid* grid) {
    constexpr int32_t kMostChildren = kMaxNodeSplit * kMaxNodeSplit * kMaxNodeSplit;
    if (grid->ChildCapacity - grid->ChildCount >= kMostChildren) {
        return true;
    }
    const int64_t grown = grid->ChildCapacity < 4096 ? 4096 : int64_t(grid->ChildCapacity) * 2;
    if (grown > (int64_t(1) << 30)) {
        return false;
    }
    if (!MergeGrow(&grid->Children, size_t(grid->ChildCount), size_t(grown))) {
        return false;
    }
    grid->ChildCapacity = int32_t(grown);
    return true;
}

}  // namespace

// Walks the cells in slot order: a layout needs no array of who owns a
// list, and the lists of a node's sub-cells side by side along z, which a
// query reads in turn, share lines.
bool LayOut(PointGrid* grid, int32_t capacity) {
    auto* entries = static_cast<PointGridEntry*>(MergeAllocateArray(size_t(capacity), sizeof(PointGridEntry)));
    auto* index = static_cast<int32_t*>(MergeAllocateArray(size_t(capacity), sizeof(int32_t)));
    if (entries == nullptr || index == nullptr) {
        MergeRelease(entries);
        MergeRelease(index);
        return false;
    }
    int32_t count = 0;
    for (uint32_t s = 0; s <= grid->Cells.Mask; ++s) {
        if (CellTableOccupied(&grid->Cells, s)) {
            CopyLists(grid, CellTableLinkAt(&grid->Cells, s), entries, index, &count);
        }
    }
    MergeRelease(grid->Entries);
    MergeRelease(grid->EntryIndex);
    grid->Entries = entries;
    grid->EntryIndex = index;
    // Entry numbers changed: what named entries by number is found again.
    for (int32_t n = 0; n < grid->NodeCount; ++n) {
        grid->Nodes[n].LowestEntry = -1;
    }
    grid->RecallValid = 0;
    grid->EntryCapacity = capacity;
    grid->LaidOutCount = count;
    grid->InIndexOrder = false;
    grid->PeriodQueries = 0;
    grid->PeriodJumps = 0;
    return true;
}

// Entries grow with the survivors rather than being sized for every vertex up
// front: most selected vertices of a welded mesh never get one. Growing lays
// them out list by list when the vertices come in no spatial order.
bool ReserveEntry(PointGrid* grid, int32_t wanted) {
    if (grid->EntryCount < grid->EntryCapacity) {
        return true;
    }
    if (grid->EntryCount >= grid->EntryLimit) {
        return false;
    }
    int64_t grown = int64_t(grid->EntryCapacity) * 2;
    if (grown < wanted) grown = wanted;
    // A growth past three quarters of the most entries goes to the most at
    // once: the last growth, which holds the old block beside the new one,
    // then starts from a smaller old block (in a 32-bit process it is the
    // pair that no longer fits when no vertex joins).
    if (grown * 4 > int64_t(grid->EntryLimit) * 3) grown = grid->EntryLimit;
    if (ScatteredSinceMoved(grid)) {
        return LayOut(grid, int32_t(grown));
    }
    // In insertion order, which is spatial order for a mesh read in file
    // order, and needs no work array beside the blocks. One block grows at a
    // time; an index block that grew alone only has room to spare.
    if (!MergeGrow(&grid->EntryIndex, size_t(grid->EntryCount), size_t(grown)) ||
        !MergeGrow(&grid->Entries, size_t(grid->EntryCount), size_t(grown))) {
        return false;
    }
    grid->EntryCapacity = int32_t(grown);
    grid->PeriodQueries = 0;
    grid->PeriodJumps = 0;
    return true;
}


bool ReserveNode(PointGrid* grid) {
    if (!ReserveChildren(grid)) {
        return false;
    }
    if (grid->NodeCount < grid->NodeCapacity) {
        return true;
    }
    const int64_t grown = grid->NodeCapacity < kInitialNodes ? kInitialNodes : int64_t(grid->NodeCapacity) * 2;
    if (grown > (int64_t(1) << 30)) {
        return false;
    }
    if (!MergeGrow(&grid->Nodes, size_t(grid->NodeCount), size_t(grown))) {
        return false;
    }
    grid->NodeCapacity = int32_t(grown);
    return true;
}

// Puts entry (its position set) into the list it belongs to under the link
// *top of top cell cell (its three keys), in ascending order, widening the
// bounds of every node on the way, and splits that list when it grew crowded
// and a node can be had.
void PlaceEntry(PointGrid* grid, int32_t* top, const int32_t* cell, int32_t entry) {
    PointGridEntry& e = grid->Entries[entry];
    int32_t* link = top;
    bool in_point_node = false;
    int32_t parent = -1;
    while (IsNode(*link)) {
        parent = NodeOf(*link);
        PointGridNode& node = grid->Nodes[parent];
        Extend(&node, e);
        ++node.Count;
        NodeTakes(&node, entry, grid->EntryIndex[entry]);
        in_point_node = IsPointNode(node);
        link = ChildLink(grid, node, e);
    }
    int32_t* at = link;
    int32_t length = 1;
    const int32_t index = grid->EntryIndex[entry];
    while (*at >= 0 && (grid->InIndexOrder ? *at < entry : grid->EntryIndex[*at] < index)) {
        at = &grid->Entries[*at].Next;
        ++length;
    }
    e.Next = *at;
    *at = entry;
    for (int32_t rest = e.Next; rest >= 0 && length <= kListCrowded; rest = grid->Entries[rest].Next) {
        ++length;
    }
    if (length > kListSplit && !in_point_node) {
        // The room for a node may move the nodes and their links: the list's
        // link is found again by its place.
        const ptrdiff_t child = parent < 0 ? -1 : link - grid->Children;
        if (!ReserveNode(grid)) {
            return;
        }
        if (parent >= 0) {
            link = grid->Children + child;
        }
        if (parent < 0 || !WidenNode(grid, parent)) {
            SplitIfCrowded(grid, link, length, cell, parent < 0 ? nullptr : &grid->Nodes[parent],
                           grid->Entries[entry]);
        }
    }
}

// The link of the list that holds an entry at position e under the cell
// link *top.
int32_t* ListOf(PointGrid* grid, int32_t* top, const PointGridEntry& e) {
    int32_t* link = top;
    while (IsNode(*link)) {
        PointGridNode& node = grid->Nodes[NodeOf(*link)];
        link = ChildLink(grid, node, e);
    }
    return link;
}

// ListOf for an entry about to leave its list: every node on the way counts
// one entry less, and forgets its lowest entry when it is this one.
int32_t* ListLeaving(PointGrid* grid, int32_t* top, const PointGridEntry& e) {
    const int32_t entry = int32_t(&e - grid->Entries);
    int32_t* link = top;
    while (IsNode(*link)) {
        PointGridNode& node = grid->Nodes[NodeOf(*link)];
        --node.Count;
        NodeGives(&node, entry);
        link = ChildLink(grid, node, e);
    }
    return link;
}


void Unlink(PointGrid* grid, int32_t* list, int32_t entry) {
    int32_t* at = list;
    while (*at != entry) {
        at = &grid->Entries[*at].Next;
    }
    *at = grid->Entries[entry].Next;
}

}  // namespace point_grid_internal
