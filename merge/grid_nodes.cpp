// The nodes of the search grid: when a crowded list splits, into which
// sub-cells, and how a node widens as its entries grow.
#include <cmath>

#include "grid_internal.h"

namespace point_grid_internal {
namespace {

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
// from origin over extent (per axis), with the bounds of the list's entries
// (crowd when the region is those bounds, narrower than a sub-cell),
// each entry going to the list of its sub-cell in ascending order. Needs the
// room ReserveNode made; link may point into the children of another node.
void SplitList(PointGrid* grid, int32_t* link, const float* low, const float* high, const double* origin,
               const double* extent, const int32_t* split, bool crowd) {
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
    // Lists ascend: the head is the lowest entry.
    node.LowestEntry = *link;
    node.LowestIndex = grid->EntryIndex[*link];
    node.Crowd = crowd ? 1 : 0;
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

}  // namespace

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
    const bool crowd = !ChooseSplit(grid, extent, length, split);
    if (crowd) {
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
    SplitList(grid, link, low, high, origin, extent, split, crowd);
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

}  // namespace point_grid_internal
