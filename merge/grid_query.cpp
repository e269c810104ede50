// The queries of the search grid: the lowest entry within reach of a point,
// through the top cells, the nodes and the lists its box touches.
#include "grid_crowds.h"
#include "grid_internal.h"

using namespace point_grid_internal;

namespace {

// One query: the point, the widened reach and its square, the exact test,
// and the best entry found so far.
struct Query {
    PointGrid* Grid;  ///< not const: a node may learn its lowest entry again
    double X, Y, Z;
    double Radius, RadiusSquared;
    int32_t Best;  ///< index after compaction of the best entry so far
    int32_t BestEntry;
    /// BestEntry while the grid's entries are in index order, INT32_MAX
    /// before the first; otherwise always INT32_MAX.
    int32_t BestInOrder;
    bool Crowded;  ///< whether the query entered a crowd's node: then its answer is remembered
};

// Walks a top cell's list until its first entry within reach or past the
// best so far. Kept apart from VisitLists, which a node's lists take: the
// walk of one list is the soup's, and the loop over lists costs it time.
void VisitList(Query* q, int32_t e) {
    const PointGridEntry* const entries = q->Grid->Entries;
    const int32_t* const index = q->Grid->EntryIndex;
    const bool in_order = q->Grid->InIndexOrder;
    while (e >= 0) {
        const PointGridEntry& c = entries[e];
        if (in_order ? e >= q->BestInOrder : index[e] >= q->Best) {
            return;
        }
        if (WithinReach(q->X, q->Y, q->Z, c.X, c.Y, c.Z, q->Grid->Reach)) {
            q->Best = index[e];
            q->BestEntry = e;
            q->BestInOrder = in_order ? e : INT32_MAX;
            return;
        }
        e = c.Next;
    }
}

// Walks count lists (their first entries in heads, overwritten) side by
// side, one entry of each in turn, so that the loads of their entries
// overlap rather than wait one after another; each list until its first
// entry within reach or past the best so far, as VisitList does, which gives
// the same answer in any order. In a point node one entry answers for its
// list.
void VisitLists(Query* q, int32_t* heads, int32_t count, bool coincident) {
    const PointGridEntry* const entries = q->Grid->Entries;
    const int32_t* const index = q->Grid->EntryIndex;
    const bool in_order = q->Grid->InIndexOrder;
    while (count > 0) {
        int32_t live = 0;
        for (int32_t l = 0; l < count; ++l) {
            const int32_t e = heads[l];
            if (in_order ? e >= q->BestInOrder : index[e] >= q->Best) {
                continue;
            }
            const PointGridEntry& c = entries[e];
            if (WithinReach(q->X, q->Y, q->Z, c.X, c.Y, c.Z, q->Grid->Reach)) {
                q->Best = index[e];
                q->BestEntry = e;
                q->BestInOrder = in_order ? e : INT32_MAX;
            } else if (!coincident && c.Next >= 0) {
                heads[live++] = c.Next;
            }
        }
        count = live;
    }
}

// The sub-cells of node that the box of radius r around (x, y, z) touches,
// bounds inclusive: box[0..1] along x, box[2..3] along y, box[4..5] along z.
inline void SubCellBox(const PointGridNode& node, double x, double y, double z, double r, int32_t* box) {
    box[0] = SubCell(node, 0, x - r);
    box[1] = SubCell(node, 0, x + r);
    box[2] = SubCell(node, 1, y - r);
    box[3] = SubCell(node, 1, y + r);
    box[4] = SubCell(node, 2, z - r);
    box[5] = SubCell(node, 2, z + r);
}

inline double Gap(double p, float low, float high) {
    if (p < double(low)) return double(low) - p;
    if (p > double(high)) return p - double(high);
    return 0.0;
}

// For a crowd's node within reach of the query's box: true when no entry
// under it is lower than the best so far, or when its lowest entry is within
// reach (the best then), which it is when the node's bounds lie wholly
// within reach. Out of line, so that the walk of ordinary nodes stays as
// tight as it was.
__attribute__((noinline)) bool AnsweredWhole(Query* q, PointGridNode& node) {
    q->Crowded = true;
    if (node.LowestIndex >= q->Best) {
        return true;
    }
    if (node.Count < kWholeNodeEntries) {
        return false;
    }
    int32_t lowest = node.LowestEntry;
    if (lowest < 0 && NodeWithinReach(q->Grid, node, q->X, q->Y, q->Z)) {
        lowest = NodeLowest(q->Grid, &node);  // found again, it may not beat the best
    }
    if (lowest < 0) {
        return false;
    }
    const PointGridEntry& e = q->Grid->Entries[lowest];
    const int32_t index = q->Grid->EntryIndex[lowest];
    if (index < q->Best && WithinReach(q->X, q->Y, q->Z, e.X, e.Y, e.Z, q->Grid->Reach)) {
        q->Best = index;
        q->BestEntry = lowest;
        q->BestInOrder = q->Grid->InIndexOrder ? lowest : INT32_MAX;
        return true;
    }
    return false;
}

// Visits the sub-cells of a node that the query's box touches, unless the
// node's bounds lie wholly out of reach, or, for a crowd's node, no entry
// under it is lower than the best so far or its lowest entry is within reach
// (it is then the answer among the node's entries), which it is when the
// node's bounds lie wholly within reach.
void VisitNode(Query* q, PointGridNode& node) {
    const double gx = Gap(q->X, node.Low[0], node.High[0]);
    const double gy = Gap(q->Y, node.Low[1], node.High[1]);
    const double gz = Gap(q->Z, node.Low[2], node.High[2]);
    if (gx * gx + gy * gy + gz * gz > q->RadiusSquared) {
        return;
    }
    if (node.Crowd != 0 && AnsweredWhole(q, node)) {
        return;
    }
    const bool point = IsPointNode(node);
    int32_t box[6];
    SubCellBox(node, q->X, q->Y, q->Z, q->Radius, box);
    // Sub-cells are wider than the box, which so touches at most 4 along an
    // axis; a fuller array is walked before it takes more all the same.
    constexpr int32_t kMostHeads = 4 * 4 * 4;
    int32_t heads[kMostHeads];
    int32_t lists = 0;
    for (int32_t cx = box[0]; cx <= box[1]; ++cx) {
        for (int32_t cy = box[2]; cy <= box[3]; ++cy) {
            for (int32_t cz = box[4]; cz <= box[5]; ++cz) {
                const int32_t link = q->Grid->Children[node.FirstChild + (cx * node.Split[1] + cy) * node.Split[2] + cz];
                if (IsNode(link)) {
                    VisitNode(q, q->Grid->Nodes[NodeOf(link)]);
                } else if (link >= 0) {
                    if (lists == kMostHeads) {
                        VisitLists(q, heads, lists, point);
                        lists = 0;
                    }
                    heads[lists++] = link;
                }
            }
        }
    }
    VisitLists(q, heads, lists, point);
}

inline void VisitCell(Query* q, const int32_t* link) {
    if (link == nullptr) {
        return;
    }
    if (IsNode(*link)) {
        VisitNode(q, q->Grid->Nodes[NodeOf(*link)]);
    } else {
        VisitList(q, *link);
    }
}

// Counts how often a query's own cell is not next to the last one's (a mesh
// in file order steps from cell to neighbouring cell), and returns the
// query's answer.
inline int32_t FinishQuery(PointGrid* grid, const PointGridPlace* place, int32_t best_entry) {
    // uint32_t differences: a jump of more than one cell either way, told
    // without a branch (it is taken at random on many meshes).
    grid->WindowJumps += uint32_t(uint32_t(place->X) - uint32_t(grid->LastX) + 1u > 2u) |
                         uint32_t(uint32_t(place->Y) - uint32_t(grid->LastY) + 1u > 2u) |
                         uint32_t(uint32_t(place->Z) - uint32_t(grid->LastZ) + 1u > 2u);
    grid->LastX = place->X;
    grid->LastY = place->Y;
    grid->LastZ = place->Z;
    grid->LastLink = place->Link;
    grid->LastMoves = grid->Cells.Moves;
    if (++grid->WindowQueries == kWindowQueries) {
        grid->PeriodQueries += kWindowQueries;
        grid->PeriodJumps += grid->WindowJumps;
        grid->WindowQueries = 0;
        grid->WindowJumps = 0;
    }
    return best_entry;
}

}  // namespace


int32_t PointGridFindLowest(PointGrid* grid, const PointGridAhead& ahead, float x, float y, float z,
                            PointGridPlace* place) {
    int32_t recalled;
    if (RecallQuery(grid, x, y, z, place, &recalled)) {
        return FinishQuery(grid, place, recalled);
    }
    Query q;
    q.Grid = grid;
    q.X = x;
    q.Y = y;
    q.Z = z;
    q.Radius = grid->QueryRadius;
    q.RadiusSquared = q.Radius * q.Radius;
    q.Best = INT32_MAX;
    q.BestEntry = -1;
    q.BestInOrder = INT32_MAX;
    q.Crowded = false;

    const int32_t kx = ahead.X, ky = ahead.Y, kz = ahead.Z;
    if (ahead.Box == 0) {
        // The common case of a surface mesh: one cell, its slot loaded
        // ahead, and sometimes the cell of the last query, whose link holds
        // while the table's slots stayed where they were.
        const uint32_t other = uint32_t(kx ^ grid->LastX) | uint32_t(ky ^ grid->LastY) | uint32_t(kz ^ grid->LastZ) |
                               (grid->LastMoves ^ grid->Cells.Moves);
        const int32_t* link = nullptr;
        if (other == 0 && grid->LastLink != nullptr) {
            link = grid->LastLink;
        } else {
            const uint32_t home =
                ahead.Moves == grid->Cells.Moves ? ahead.Home : CellTableHome(&grid->Cells, kx, ky, kz);
            link = CellTableFindFrom(&grid->Cells, kx, ky, kz, home);
        }
        if (link != nullptr) {
            VisitCell(&q, link);
        }
        place->X = place->HitX = kx;
        place->Y = place->HitY = ky;
        place->Z = place->HitZ = kz;
        place->Link = place->HitLink = link;
        RememberQuery(grid, x, y, z, q.BestEntry, q.Crowded);
        return FinishQuery(grid, place, q.BestEntry);
    }
    int32_t x0, x1, y0, y1, z0, z1;
    if (ahead.Box != kAheadFar) {
        // Near the edge of its cell: the cells the look-ahead found.
        const uint32_t box = ahead.Box;
        x0 = kx - int32_t(box & 1u), x1 = kx + int32_t((box >> 3) & 1u);
        y0 = ky - int32_t((box >> 1) & 1u), y1 = ky + int32_t((box >> 4) & 1u);
        z0 = kz - int32_t((box >> 2) & 1u), z1 = kz + int32_t((box >> 5) & 1u);
        place->X = kx;
        place->Y = ky;
        place->Z = kz;
    } else {
        const GridKeys& keys = grid->Keys;
        const double r = q.Radius;
        x0 = GridAxisKey(keys, q.X - r), x1 = GridAxisKey(keys, q.X + r);
        y0 = GridAxisKey(keys, q.Y - r), y1 = GridAxisKey(keys, q.Y + r);
        z0 = GridAxisKey(keys, q.Z - r), z1 = GridAxisKey(keys, q.Z + r);
        place->X = x0 == x1 ? x0 : GridAxisKey(keys, q.X);
        place->Y = y0 == y1 ? y0 : GridAxisKey(keys, q.Y);
        place->Z = z0 == z1 ? z0 : GridAxisKey(keys, q.Z);
    }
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
                    // Most cells beside a surface's are empty: the filter says
                    // so without a slot's line.
                    const uint32_t hash = CellTableHash(&grid->Cells, cx, cy, cz);
                    if (!CellTableMayHold(&grid->Cells, hash)) {
                        continue;
                    }
                    const int32_t* link = CellTableFindFrom(&grid->Cells, cx, cy, cz, hash >> grid->Cells.Shift);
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

    RememberQuery(grid, x, y, z, q.BestEntry, q.Crowded);
    return FinishQuery(grid, place, q.BestEntry);
}


void PointGridLookAhead(const PointGrid* grid, float x, float y, float z, PointGridAhead* ahead) {
    const GridKeys& keys = grid->Keys;
    const double reach = grid->ReachInCells;
    uint32_t bx, ax, by, ay, bz, az;
    if (GridBoxCells(keys, x, reach, &ahead->X, &bx, &ax) && GridBoxCells(keys, y, reach, &ahead->Y, &by, &ay) &&
        GridBoxCells(keys, z, reach, &ahead->Z, &bz, &az)) {
        ahead->Box = bx | (by << 1) | (bz << 2) | (ax << 3) | (ay << 4) | (az << 5);
    } else {
        // Far out, or cells of width 0: the keys of the box's bounds, which
        // name one cell whenever the box is narrower than the gaps between
        // float32 values there.
        const double r = grid->QueryRadius;
        const int32_t x0 = GridAxisKey(keys, double(x) - r), y0 = GridAxisKey(keys, double(y) - r),
                      z0 = GridAxisKey(keys, double(z) - r);
        if (x0 != GridAxisKey(keys, double(x) + r) || y0 != GridAxisKey(keys, double(y) + r) ||
            z0 != GridAxisKey(keys, double(z) + r)) {
            ahead->Box = kAheadFar;
            return;
        }
        ahead->X = x0;
        ahead->Y = y0;
        ahead->Z = z0;
        ahead->Box = 0;
    }
    ahead->Moves = grid->Cells.Moves;
    ahead->Home = CellTableHome(&grid->Cells, ahead->X, ahead->Y, ahead->Z);
    CellTablePrefetch(&grid->Cells, ahead->Home);
}


namespace {

// For the second stage of hints: the link of the own cell of a look-ahead
// whose slot was loaded before, or null when the cell is absent or the slot
// is no longer where the look-ahead found it.
const int32_t* AheadLink(const PointGrid* grid, const PointGridAhead& ahead) {
    if (ahead.Box == kAheadFar || ahead.Moves != grid->Cells.Moves) {
        return nullptr;
    }
    return CellTableFindFrom(&grid->Cells, ahead.X, ahead.Y, ahead.Z, ahead.Home);
}

}  // namespace


void PointGridPrefetchList(const PointGrid* grid, const PointGridAhead& ahead) {
    // Only a hint: the slot was asked for a few vertices ago; what it names
    // (a list's first entry, or a node) loads now.
    const int32_t* link = AheadLink(grid, ahead);
    if (link != nullptr) {
        if (*link >= 0) {
            __builtin_prefetch(&grid->Entries[*link]);
        } else if (IsNode(*link)) {
            __builtin_prefetch(&grid->Nodes[NodeOf(*link)]);
        }
    }
}
