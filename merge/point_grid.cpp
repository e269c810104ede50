#include "point_grid.h"

#include <chrono>
#include <cstring>

#include "merge_allocator.h"

namespace {

// Widening of the reach used to pick cells and pass over nodes. The distance
// test works on axis differences and bounds computed in double precision,
// which differ from the exact ones by far less than this.
constexpr double kReachSlack = 1.0 / 1048576.0;  // 2^-20

// Top cells are this many query radii wide: a query of a surface mesh then
// touches one cell most of the time.
constexpr double kTopCellReaches = 20.0;
// A list splits into a node once it holds more than kListSplit entries and
// the node's sub-cells would be at least a reach wide; below that width only
// a list of more than kListCrowded entries splits, which, without Middle
// point, packing rules out.
constexpr int32_t kListSplit = 16;
constexpr int32_t kListCrowded = 64;
// Sub-cells a node may have for each entry under it, which bounds what the
// nodes take beside the entries.
constexpr int32_t kChildrenPerEntry = 4;

constexpr int32_t kInitialEntries = 1 << 12;
constexpr int32_t kInitialNodes = 16;

// Queries per window of the scatter count, and the jumps in a window above
// which the vertices count as coming in no spatial order. Decides only
// whether cells are loaded ahead and entries laid out again.
constexpr uint32_t kWindowQueries = 256;
constexpr uint32_t kScatteredJumps = 64;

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

// A seed that a file cannot know: the clock and where this merge's stack
// lies. It decides only where cells sit in the table.
uint32_t FreshSeed(const void* where) {
    static uint32_t merges = 0;
    const auto ticks = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(where));
    const uint64_t mixed = (ticks ^ (address << 16) ^ (uint64_t(++merges) << 40)) * 0x9E3779B97F4A7C15ull;
    return uint32_t(mixed >> 32) ^ uint32_t(mixed);
}

// Notes in owner[head] where the link of the list at *link lives (a slot
// number, or -1 - the place of a sub-cell's link among the children), for
// that list and every list under it when it is a node.
void NoteLists(const PointGrid* grid, int32_t link, int32_t where, int32_t* owner) {
    if (link >= 0) {
        owner[link] = where;
        return;
    }
    if (IsNode(link)) {
        const PointGridNode& node = grid->Nodes[NodeOf(link)];
        const int32_t children = node.Split[0] * node.Split[1] * node.Split[2];
        for (int32_t c = 0; c < children; ++c) {
            NoteLists(grid, grid->Children[node.FirstChild + c], -1 - (node.FirstChild + c), owner);
        }
    }
}

// Moves the entries into a new array of capacity entries, each list's
// entries side by side and the lists in the order of their first entries,
// so that a walk of a list reads consecutive memory however the vertices
// were ordered, and lists that were near stay near. False, changing
// nothing, when the arrays cannot be allocated.
bool LayOut(PointGrid* grid, int32_t capacity) {
    auto* entries = static_cast<PointGridEntry*>(MergeAllocateArray(size_t(capacity), sizeof(PointGridEntry)));
    auto* owner = static_cast<int32_t*>(MergeAllocateArray(size_t(grid->EntryCount) + 1, sizeof(int32_t)));
    if (entries == nullptr || owner == nullptr) {
        MergeRelease(entries);
        MergeRelease(owner);
        return false;
    }
    for (int32_t e = 0; e < grid->EntryCount; ++e) {
        owner[e] = INT32_MIN;
    }
    for (uint32_t s = 0; s <= grid->Cells.Mask; ++s) {
        if (grid->Cells.Slots[s].Link != kEmptySlot) {
            NoteLists(grid, grid->Cells.Slots[s].Link, int32_t(s), owner);
        }
    }
    int32_t count = 0;
    for (int32_t head = 0; head < grid->EntryCount; ++head) {
        if (owner[head] == INT32_MIN) {
            continue;
        }
        int32_t* at = owner[head] >= 0 ? &grid->Cells.Slots[owner[head]].Link : &grid->Children[-1 - owner[head]];
        while (*at >= 0) {
            const int32_t placed = count++;
            entries[placed] = grid->Entries[*at];
            *at = placed;
            at = &entries[placed].Next;
        }
    }
    MergeRelease(owner);
    MergeRelease(grid->Entries);
    grid->Entries = entries;
    grid->EntryCapacity = capacity;
    grid->LaidOutCount = count;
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
    if (grown > grid->EntryLimit) grown = grid->EntryLimit;
    if (grid->Scattered) {
        return LayOut(grid, int32_t(grown));
    }
    // In insertion order, which is spatial order for a mesh read in file
    // order, and needs no work array beside the two blocks.
    auto* entries = static_cast<PointGridEntry*>(MergeAllocateArray(size_t(grown), sizeof(PointGridEntry)));
    if (entries == nullptr) {
        return false;
    }
    if (grid->EntryCount > 0) {
        std::memcpy(entries, grid->Entries, sizeof(PointGridEntry) * size_t(grid->EntryCount));
    }
    MergeRelease(grid->Entries);
    grid->Entries = entries;
    grid->EntryCapacity = int32_t(grown);
    return true;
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
    auto* children = static_cast<int32_t*>(MergeAllocateArray(size_t(grown), sizeof(int32_t)));
    if (children == nullptr) {
        return false;
    }
    if (grid->ChildCount > 0) {
        std::memcpy(children, grid->Children, sizeof(int32_t) * size_t(grid->ChildCount));
    }
    MergeRelease(grid->Children);
    grid->Children = children;
    grid->ChildCapacity = int32_t(grown);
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
    auto* nodes = static_cast<PointGridNode*>(MergeAllocateArray(size_t(grown), sizeof(PointGridNode)));
    if (nodes == nullptr) {
        return false;
    }
    if (grid->NodeCount > 0) {
        std::memcpy(nodes, grid->Nodes, sizeof(PointGridNode) * size_t(grid->NodeCount));
    }
    MergeRelease(grid->Nodes);
    grid->Nodes = nodes;
    grid->NodeCapacity = int32_t(grown);
    return true;
}

// The bounds of the list that starts at entry e.
void ListBounds(const PointGrid* grid, int32_t e, float* low, float* high) {
    const PointGridEntry& first = grid->Entries[e];
    low[0] = high[0] = first.X;
    low[1] = high[1] = first.Y;
    low[2] = high[2] = first.Z;
    for (; e >= 0; e = grid->Entries[e].Next) {
        const float p[3] = {grid->Entries[e].X, grid->Entries[e].Y, grid->Entries[e].Z};
        for (int a = 0; a < 3; ++a) {
            if (p[a] < low[a]) low[a] = p[a];
            if (p[a] > high[a]) high[a] = p[a];
        }
    }
}

// Sub-cells along each axis for a list of length entries over a region of
// the given extents: about SplitWidth wide, at most kMaxNodeSplit, no more
// than kChildrenPerEntry sub-cells an entry in all. Returns true when some
// axis takes two of them; otherwise split halves every axis of some extent
// (a crowd in a narrow region) or is 1 x 1 x 1 (entries that all coincide).
bool ChooseSplit(const PointGrid* grid, const double* extent, int32_t length, int32_t* split) {
    bool wide = false;
    for (int a = 0; a < 3; ++a) {
        // Rounded: a region a little narrower than two sub-cells still splits.
        const double cells = extent[a] / grid->SplitWidth + 0.5;
        split[a] = cells >= double(kMaxNodeSplit) ? kMaxNodeSplit : (cells >= 2.0 ? int32_t(cells) : 1);
        wide = wide || split[a] > 1;
    }
    if (!wide) {
        for (int a = 0; a < 3; ++a) {
            split[a] = extent[a] > 0.0 ? 2 : 1;
        }
        return false;
    }
    while (split[0] * split[1] * split[2] > kChildrenPerEntry * length) {
        int widest = 0;
        for (int a = 1; a < 3; ++a) {
            if (split[a] > split[widest]) widest = a;
        }
        split[widest] = (split[widest] + 1) / 2;
    }
    return true;
}

// Turns the list at *link into a node whose sub-cells divide the region
// from origin over extent (per axis), with the bounds of the list's entries,
// each entry going to the list of its sub-cell in ascending order. Needs the
// room ReserveNode made; link may point into the children of another node.
void SplitList(PointGrid* grid, int32_t* link, const float* low, const float* high, const double* origin,
               const double* extent, const int32_t* split) {
    PointGridNode& node = grid->Nodes[grid->NodeCount];
    for (int a = 0; a < 3; ++a) {
        node.Low[a] = low[a];
        node.High[a] = high[a];
        node.Origin[a] = origin[a];
        node.Inverse[a] = extent[a] > 0.0 ? double(split[a]) / extent[a] : 0.0;
        node.Split[a] = split[a];
    }
    node.FirstChild = grid->ChildCount;
    node.Count = 0;
    node.Spare = 0;
    const int32_t children = split[0] * split[1] * split[2];
    grid->ChildCount += children;
    int32_t* const child = &grid->Children[node.FirstChild];
    int32_t tail[kMaxNodeSplit * kMaxNodeSplit * kMaxNodeSplit];
    for (int32_t c = 0; c < children; ++c) {
        child[c] = -1;
        tail[c] = -1;
    }
    for (int32_t e = *link; e >= 0;) {
        PointGridEntry& entry = grid->Entries[e];
        const int32_t next = entry.Next;
        const int32_t c = ChildOf(node, entry);
        entry.Next = -1;
        ++node.Count;
        if (tail[c] < 0) {
            child[c] = e;
        } else {
            grid->Entries[tail[c]].Next = e;
        }
        tail[c] = e;
        e = next;
    }
    *link = -2 - grid->NodeCount;
    ++grid->NodeCount;
}

// Splits the list at *link, of length entries, when it is crowded: longer
// than kListSplit over a region at least two sub-cells wide, or longer than
// kListCrowded, which distinct kept vertices more than the distance apart
// cannot be in a narrower one. A list divides its region (a top cell along
// its near axes, a sub-cell along the axes its node divides), so that the
// node can widen later, or the bounds of its entries along other axes.
void SplitIfCrowded(PointGrid* grid, int32_t* link, int32_t length, const int32_t* cell, const PointGridNode* parent,
                    const PointGridEntry& e) {
    float low[3], high[3];
    ListBounds(grid, *link, low, high);
    double origin[3], extent[3];
    const GridKeys& keys = grid->Keys;
    for (int a = 0; a < 3; ++a) {
        origin[a] = double(low[a]);
        extent[a] = double(high[a]) - double(low[a]);
        if (parent == nullptr) {
            if (cell[a] >= -keys.NearKeys && cell[a] < keys.NearKeys && keys.InverseCell > 0.0 &&
                keys.InverseCell < HUGE_VAL) {
                origin[a] = double(cell[a]) / keys.InverseCell;
                extent[a] = 1.0 / keys.InverseCell;
            }
        } else if (parent->Inverse[a] > 0.0) {
            const double p[3] = {e.X, e.Y, e.Z};
            origin[a] = parent->Origin[a] + double(SubCell(*parent, a, p[a])) / parent->Inverse[a];
            extent[a] = 1.0 / parent->Inverse[a];
        }
    }
    int32_t split[3];
    if (!ChooseSplit(grid, extent, length, split)) {
        if (length <= kListCrowded) {
            return;
        }
        // A crowd in a narrow region: halve the bounds of its entries, which
        // gets to the heart of it at once.
        for (int a = 0; a < 3; ++a) {
            origin[a] = double(low[a]);
            extent[a] = double(high[a]) - double(low[a]);
            split[a] = extent[a] > 0.0 ? 2 : 1;
        }
    }
    SplitList(grid, link, low, high, origin, extent, split);
}

// Doubles the sub-cells of a node along every axis where they are still
// wider than a split aims at, when every sub-cell holds a list: each new
// sub-cell lies inside one old one (the same origin, twice the inverse, so
// the old mapping's floor nests the new one's exactly), and each old list
// splits in order among its new sub-cells. Rebuilding the node rather than
// hanging nodes under it keeps a crowded region one level deep. Needs the
// room ReserveNode made; false when the node was left as it was.
bool WidenNode(PointGrid* grid, int32_t node_index) {
    PointGridNode& node = grid->Nodes[node_index];
    const int32_t old_children = node.Split[0] * node.Split[1] * node.Split[2];
    const int32_t count = node.Count;
    // Axes whose sub-cells are at least 1.5 split widths wide halve them (to
    // at least 0.75), the widest first, while the sub-cells stay within
    // kChildrenPerEntry an entry.
    int32_t factor[3] = {1, 1, 1};
    int32_t children = old_children;
    for (;;) {
        int best = -1;
        double widest = 1.5 * grid->SplitWidth;
        for (int a = 0; a < 3; ++a) {
            if (factor[a] == 1 && node.Split[a] < kMaxNodeSplit && node.Inverse[a] > 0.0 &&
                1.0 / node.Inverse[a] >= widest) {
                widest = 1.0 / node.Inverse[a];
                best = a;
            }
        }
        if (best < 0 || children * 2 > kChildrenPerEntry * count) {
            break;
        }
        factor[best] = 2;
        children *= 2;
    }
    if (children == old_children) {
        return false;
    }
    for (int32_t c = 0; c < old_children; ++c) {
        if (IsNode(grid->Children[node.FirstChild + c])) {
            return false;
        }
    }
    const int32_t split[3] = {node.Split[0] * factor[0], node.Split[1] * factor[1], node.Split[2] * factor[2]};
    const int32_t old_first = node.FirstChild;
    const int32_t old_split[3] = {node.Split[0], node.Split[1], node.Split[2]};
    node.FirstChild = grid->ChildCount;
    grid->ChildCount += children;
    for (int a = 0; a < 3; ++a) {
        node.Split[a] = split[a];
        node.Inverse[a] *= double(factor[a]);
    }
    int32_t* const child = &grid->Children[node.FirstChild];
    int32_t tail[kMaxNodeSplit * kMaxNodeSplit * kMaxNodeSplit];
    for (int32_t c = 0; c < children; ++c) {
        child[c] = -1;
        tail[c] = -1;
    }
    // Old sub-cells one after another: the new lists of each come from one
    // old list only, so they stay ascending.
    for (int32_t c = 0; c < old_split[0] * old_split[1] * old_split[2]; ++c) {
        for (int32_t e = grid->Children[old_first + c]; e >= 0;) {
            PointGridEntry& entry = grid->Entries[e];
            const int32_t next = entry.Next;
            const int32_t k = ChildOf(node, entry);
            entry.Next = -1;
            if (tail[k] < 0) {
                child[k] = e;
            } else {
                grid->Entries[tail[k]].Next = e;
            }
            tail[k] = e;
            e = next;
        }
    }
    // The old block of links is left unused: blocks at least double each
    // time, so what is left behind stays below what is in use.
    return true;
}

// Puts entry (its position set) into the list it belongs to under the link
// *top of top cell cell (its three keys), in ascending order, widening the bounds of every node on the
// way, and splits that list when it grew crowded and a node can be had.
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
        in_point_node = IsPointNode(node);
        link = ChildLink(grid, node, e);
    }
    int32_t* at = link;
    int32_t length = 1;
    while (*at >= 0 && grid->Entries[*at].NewIndex < e.NewIndex) {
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
// one entry less.
int32_t* ListLeaving(PointGrid* grid, int32_t* top, const PointGridEntry& e) {
    int32_t* link = top;
    while (IsNode(*link)) {
        PointGridNode& node = grid->Nodes[NodeOf(*link)];
        --node.Count;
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

// One query: the point, the widened reach and its square, the exact test,
// and the best entry found so far.
struct Query {
    const PointGrid* Grid;
    double X, Y, Z;
    double Radius, RadiusSquared;
    int32_t Best;  ///< NewIndex of the best entry so far
    int32_t BestEntry;
};

// Walks a list until its first entry within reach or past the best so far.
// In a point node one entry answers for the whole list.
void VisitList(Query* q, int32_t e, bool coincident) {
    const PointGridEntry* const entries = q->Grid->Entries;
    while (e >= 0) {
        const PointGridEntry& c = entries[e];
        if (c.NewIndex >= q->Best) {
            return;
        }
        if (WithinReach(q->X, q->Y, q->Z, c.X, c.Y, c.Z, q->Grid->Reach)) {
            q->Best = c.NewIndex;
            q->BestEntry = e;
            return;
        }
        if (coincident) {
            return;
        }
        e = c.Next;
    }
}

inline double Gap(double p, float low, float high) {
    if (p < double(low)) return double(low) - p;
    if (p > double(high)) return p - double(high);
    return 0.0;
}

// Visits the sub-cells of a node that the query's box touches, unless the
// node's bounds lie wholly out of reach.
void VisitNode(Query* q, const PointGridNode& node) {
    const double gx = Gap(q->X, node.Low[0], node.High[0]);
    const double gy = Gap(q->Y, node.Low[1], node.High[1]);
    const double gz = Gap(q->Z, node.Low[2], node.High[2]);
    if (gx * gx + gy * gy + gz * gz > q->RadiusSquared) {
        return;
    }
    const bool point = IsPointNode(node);
    const int32_t x0 = SubCell(node, 0, q->X - q->Radius), x1 = SubCell(node, 0, q->X + q->Radius);
    const int32_t y0 = SubCell(node, 1, q->Y - q->Radius), y1 = SubCell(node, 1, q->Y + q->Radius);
    const int32_t z0 = SubCell(node, 2, q->Z - q->Radius), z1 = SubCell(node, 2, q->Z + q->Radius);
    for (int32_t cx = x0; cx <= x1; ++cx) {
        for (int32_t cy = y0; cy <= y1; ++cy) {
            for (int32_t cz = z0; cz <= z1; ++cz) {
                const int32_t link = q->Grid->Children[node.FirstChild + (cx * node.Split[1] + cy) * node.Split[2] + cz];
                if (IsNode(link)) {
                    VisitNode(q, q->Grid->Nodes[NodeOf(link)]);
                } else if (link >= 0) {
                    VisitList(q, link, point);
                }
            }
        }
    }
}

inline void VisitCell(Query* q, const int32_t* link) {
    if (link == nullptr) {
        return;
    }
    if (IsNode(*link)) {
        VisitNode(q, q->Grid->Nodes[NodeOf(*link)]);
    } else {
        VisitList(q, *link, false);
    }
}

// Counts how often a query's own cell is not next to the last one's (a mesh
// in file order steps from cell to neighbouring cell), and returns the
// query's answer.
inline int32_t FinishQuery(PointGrid* grid, const PointGridPlace* place, int32_t best_entry) {
    // uint32_t differences: a jump of more than one cell either way.
    grid->WindowJumps += uint32_t(uint32_t(place->X) - uint32_t(grid->LastX) + 1u > 2u ||
                                  uint32_t(place->Y) - uint32_t(grid->LastY) + 1u > 2u ||
                                  uint32_t(place->Z) - uint32_t(grid->LastZ) + 1u > 2u);
    grid->LastX = place->X;
    grid->LastY = place->Y;
    grid->LastZ = place->Z;
    if (++grid->WindowQueries == kWindowQueries) {
        grid->Scattered = grid->WindowJumps > kScatteredJumps;
        grid->WindowQueries = 0;
        grid->WindowJumps = 0;
    }
    return best_entry;
}

}  // namespace

bool PointGridCreate(PointGrid* grid, int32_t vertex_count, double distance) {
    std::memset(grid, 0, sizeof(*grid));
    grid->QueryRadius = distance + distance * kReachSlack;
    grid->Reach = MakeReachTest(distance);
    grid->Keys = MakeGridKeys(grid->QueryRadius * kTopCellReaches);
    // A box is a twentieth of a cell wide on either side; a query whose point
    // lies that far (and 2^-20 of a cell more) inside its cell needs no
    // other cell.
    grid->ReachInCells = 1.0 / kTopCellReaches + 1.0 / 1048576.0;
    grid->SplitWidth = grid->QueryRadius * 1.25;
    grid->EntryLimit = vertex_count;
    // A welded soup keeps about one vertex in six: room for one in five, and
    // a table of one slot per eight vertices, grow only for other meshes.
    if (!CellTableCreate(&grid->Cells, uint32_t(vertex_count / 8), FreshSeed(&grid))) {
        return false;
    }
    if (vertex_count > 0 && !ReserveEntry(grid, vertex_count / 5 > kInitialEntries ? vertex_count / 5 : kInitialEntries)) {
        PointGridDestroy(grid);
        return false;
    }
    return true;
}

void PointGridDestroy(PointGrid* grid) {
    MergeRelease(grid->Entries);
    MergeRelease(grid->Nodes);
    MergeRelease(grid->Children);
    CellTableDestroy(&grid->Cells);
    grid->Entries = nullptr;
    grid->Nodes = nullptr;
    grid->Children = nullptr;
    grid->EntryCount = 0;
    grid->EntryCapacity = 0;
    grid->NodeCount = 0;
    grid->NodeCapacity = 0;
}

int32_t PointGridFindLowest(PointGrid* grid, float x, float y, float z, PointGridPlace* place) {
    Query q;
    q.Grid = grid;
    q.X = x;
    q.Y = y;
    q.Z = z;
    q.Radius = grid->QueryRadius;
    q.RadiusSquared = q.Radius * q.Radius;
    q.Best = INT32_MAX;
    q.BestEntry = -1;

    const GridKeys& keys = grid->Keys;
    const double r = q.Radius;
    int32_t kx, ky, kz;
    if (GridBoxInOneCell(keys, q.X, grid->ReachInCells, &kx) && GridBoxInOneCell(keys, q.Y, grid->ReachInCells, &ky) &&
        GridBoxInOneCell(keys, q.Z, grid->ReachInCells, &kz)) {
        // The common case of a surface mesh: one cell, three keys.
        const int32_t* link = CellTableFind(&grid->Cells, kx, ky, kz);
        if (link != nullptr) {
            VisitCell(&q, link);
        }
        place->X = place->HitX = kx;
        place->Y = place->HitY = ky;
        place->Z = place->HitZ = kz;
        place->Link = place->HitLink = link;
        return FinishQuery(grid, place, q.BestEntry);
    }
    const int32_t x0 = GridAxisKey(keys, q.X - r), x1 = GridAxisKey(keys, q.X + r);
    const int32_t y0 = GridAxisKey(keys, q.Y - r), y1 = GridAxisKey(keys, q.Y + r);
    const int32_t z0 = GridAxisKey(keys, q.Z - r), z1 = GridAxisKey(keys, q.Z + r);
    place->X = x0 == x1 ? x0 : GridAxisKey(keys, q.X);
    place->Y = y0 == y1 ? y0 : GridAxisKey(keys, q.Y);
    place->Z = z0 == z1 ? z0 : GridAxisKey(keys, q.Z);
    place->Link = nullptr;
    place->HitLink = nullptr;

    if (x0 == x1 && y0 == y1 && z0 == z1) {
        const int32_t* link = CellTableFind(&grid->Cells, x0, y0, z0);
        place->Link = link;
        VisitCell(&q, link);
        place->HitX = x0;
        place->HitY = y0;
        place->HitZ = z0;
        place->HitLink = link;
    } else {
        // At most 3 cells along an axis: top cells are wider than the box.
        for (int32_t cx = x0; cx <= x1; ++cx) {
            for (int32_t cy = y0; cy <= y1; ++cy) {
                for (int32_t cz = z0; cz <= z1; ++cz) {
                    const int32_t* link = CellTableFind(&grid->Cells, cx, cy, cz);
                    if (link == nullptr) {
                        continue;
                    }
                    if (cx == place->X && cy == place->Y && cz == place->Z) {
                        place->Link = link;
                    }
                    const int32_t before = q.Best;
                    VisitCell(&q, link);
                    if (q.Best != before) {
                        place->HitX = cx;
                        place->HitY = cy;
                        place->HitZ = cz;
                        place->HitLink = link;
                    }
                }
            }
        }
    }

    return FinishQuery(grid, place, q.BestEntry);
}


bool PointGridInsert(PointGrid* grid, const PointGridPlace& place, int32_t new_index, float x, float y, float z) {
    const CellSlot* const slots = grid->Cells.Slots;
    if (grid->Scattered && grid->EntryCount < grid->EntryCapacity &&
        grid->EntryCount - grid->LaidOutCount > grid->LaidOutCount / 2 + kInitialEntries) {
        // Vertices in no spatial order leave each list's later entries
        // scattered through the array: lay them out again once half as many
        // again have come, which copies each entry a few times in all. A copy
        // that cannot be had only leaves them where they are.
        LayOut(grid, grid->EntryCapacity);
    }
    if (!ReserveEntry(grid, kInitialEntries) || !CellTableReserve(&grid->Cells)) {
        return false;
    }
    // The query's link of the cell holds while the table was not rebuilt.
    int32_t* top = grid->Cells.Slots == slots ? const_cast<int32_t*>(place.Link) : nullptr;
    const int32_t entry = grid->EntryCount++;
    PointGridEntry& e = grid->Entries[entry];
    e.X = x;
    e.Y = y;
    e.Z = z;
    e.Next = -1;
    e.NewIndex = new_index;
    if (top == nullptr) {
        top = CellTableAdd(&grid->Cells, place.X, place.Y, place.Z);
    }
    const int32_t cell[3] = {place.X, place.Y, place.Z};
    PlaceEntry(grid, top, cell, entry);
    return true;
}

bool PointGridMove(PointGrid* grid, const PointGridPlace& place, int32_t entry, float x, float y, float z) {
    PointGridEntry& e = grid->Entries[entry];
    const bool same_cell = place.X == place.HitX && place.Y == place.HitY && place.Z == place.HitZ;
    if (same_cell && !IsNode(*place.HitLink)) {
        // Keys are monotone: a midpoint of two points of one cell lies in it.
        e.X = x;
        e.Y = y;
        e.Z = z;
        return true;
    }
    const GridKeys& keys = grid->Keys;
    const int32_t tx = GridAxisKey(keys, x), ty = GridAxisKey(keys, y), tz = GridAxisKey(keys, z);
    const bool stays = tx == place.HitX && ty == place.HitY && tz == place.HitZ;
    const CellSlot* const slots = grid->Cells.Slots;
    if (!stays && !CellTableReserve(&grid->Cells)) {
        return false;
    }
    int32_t* from_top = grid->Cells.Slots == slots
                            ? const_cast<int32_t*>(place.HitLink)
                            : const_cast<int32_t*>(CellTableFind(&grid->Cells, place.HitX, place.HitY, place.HitZ));
    int32_t* from = ListOf(grid, from_top, e);
    const PointGridEntry moved{x, y, z, e.Next, e.NewIndex};
    if (stays && ListOf(grid, from_top, moved) == from) {
        // The entry stays in its list; the nodes on the way take its new
        // position into their bounds.
        for (int32_t* link = from_top; IsNode(*link);) {
            PointGridNode& node = grid->Nodes[NodeOf(*link)];
            Extend(&node, moved);
            link = ChildLink(grid, node, moved);
        }
        e.X = x;
        e.Y = y;
        e.Z = z;
        return true;
    }
    ListLeaving(grid, from_top, e);
    Unlink(grid, from, entry);
    if (!stays && *from_top == -1) {
        CellTableErase(&grid->Cells, from_top);
    }
    e.X = x;
    e.Y = y;
    e.Z = z;
    int32_t* to_top = stays ? from_top : CellTableAdd(&grid->Cells, tx, ty, tz);
    const int32_t cell[3] = {tx, ty, tz};
    PlaceEntry(grid, to_top, cell, entry);
    return true;
}

void PointGridPrefetch(const PointGrid* grid, float x, float y, float z) {
    // Only a hint: a point outside the near cells is not worth its keys.
    int32_t kx, ky, kz;
    if (GridNearKey(grid->Keys, x, &kx) && GridNearKey(grid->Keys, y, &ky) && GridNearKey(grid->Keys, z, &kz)) {
        CellTablePrefetch(&grid->Cells, kx, ky, kz);
    }
}
