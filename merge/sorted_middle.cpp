// The merge with Middle point for vertices in no spatial order where few
// join (sorted_merge.h): after the walk of the cells, the vertices decided
// in index order against lists of candidates.
#include <algorithm>
#include <cstring>

#include "midpoint.h"
#include "point_grid.h"
#include "reach_test.h"
#include "sorted_internal.h"

namespace sorted_merge_internal {

namespace {

// With Middle point: the most joins, and the most candidates the joins'
// moves look at, each a share of the candidates (beyond either the grid
// decides).
constexpr int32_t kMiddleJoinShare = 64;
constexpr int64_t kMostMovedLooks = 16;

/// Puts vertex on the list of candidates of vertex of_vertex; false when
/// the nodes cannot grow.
template <typename Key>
bool ListCandidate(SortedWork<Key>* w, int32_t of_vertex, int32_t vertex) {
    if (!RoomFor(&w->Nodes, w->NodeCount, &w->NodeCapacity, 1)) {
        return false;
    }
    w->Nodes[w->NodeCount] = CandidateNode{vertex, w->Heads[of_vertex]};
    w->Heads[of_vertex] = int32_t(w->NodeCount);
    ++w->NodeCount;
    return true;
}

/// Puts the vertex moved, now at (x, y, z), on the lists of the candidates of
/// higher vertex number than after whose positions lie within reach of it:
/// those of the 27 cells around its cell, found in the sorted keys (9 rows
/// along z). Adds the candidates it looks at to *looks; false when the
/// nodes cannot grow. A midpoint of two candidates lies within their span,
/// so its cell and the cells around have keys.
template <typename Key>
bool ListMoved(SortedWork<Key>* w, const KeyLayout& layout, int32_t moved, int32_t after, float x, float y, float z,
               const ReachTest& reach, int64_t* looks) {
    VertexRecord at{};
    at.X = x;
    at.Y = y;
    at.Z = z;
    int32_t cell[3] = {};
    CellOf(at, layout.Inverse, cell);
    const int unit = w->UnitBits;
    const int shift_y = layout.Bits[2] + unit;
    const int shift_x = layout.Bits[1] + shift_y;
    const int32_t m = layout.Candidates;
    for (int32_t dx = -1; dx <= 1; ++dx) {
        for (int32_t dy = -1; dy <= 1; ++dy) {
            const Key row = Key(Key(uint32_t(cell[0] + dx - layout.Low[0])) << shift_x |
                                Key(uint32_t(cell[1] + dy - layout.Low[1])) << shift_y);
            // Sums, not ors: the end's z can pass its bits, and is then the
            // next row's first key, still past every key of this row.
            const Key first = Key(row + (Key(uint32_t(cell[2] - 1 - layout.Low[2])) << unit));
            const Key end_key = Key(row + (Key(uint32_t(cell[2] + 2 - layout.Low[2])) << unit));
            const int32_t begin = int32_t(std::lower_bound(w->Keys, w->Keys + m, first) - w->Keys);
            const int32_t end = int32_t(std::lower_bound(w->Keys, w->Keys + m, end_key) - w->Keys);
            *looks += end - begin;
            for (int32_t q = begin; q < end; ++q) {
                const int32_t vertex = w->Order[q];
                if (vertex > after && WithinReach(x, y, z, w->X[q], w->Y[q], w->Z[q], reach) &&
                    !ListCandidate(w, vertex, moved)) {
                    return false;
                }
            }
        }
    }
    return true;
}

}  // namespace

/// The merge with Middle point, after the walk found its few pairs: decides
/// the vertices in index order, as the search grid would, each against the
/// candidates on its list, at their current positions. A vertex's list holds
/// the lower candidates within reach of its position, and every vertex that
/// came within reach of it by a move before its turn: a move puts the moved
/// vertex on the lists of the later candidates within reach of where it
/// now lies. Fills new_index and removed and returns the removed count;
/// then moves the kept vertices' positions in vertices. Returns -1, with
/// vertices as they came, when storage cannot be had or more than a
/// kMiddleJoinShare-th of the candidates join, or their moves look at more
/// than kMostMovedLooks candidates a candidate.
template <typename Key>
int32_t SettleInIndexOrder(SortedWork<Key>* w, VertexRecord* vertices, int32_t vertex_count, double distance,
                           const KeyLayout& layout, int32_t* new_index, int32_t* removed) {
    const size_t count = size_t(vertex_count);
    const int32_t m = layout.Candidates;
    w->Heads = static_cast<int32_t*>(MergeAllocateArray(count, sizeof(int32_t)));
    w->MovedAt = static_cast<int32_t*>(MergeAllocateArray(count, sizeof(int32_t)));
    const int32_t most_joins = m / kMiddleJoinShare;
    w->Moved = static_cast<float*>(MergeAllocateArray(size_t(most_joins) * 3 + 3, sizeof(float)));
    w->NodeCapacity = w->PairCount + 64;
    w->Nodes = static_cast<CandidateNode*>(MergeAllocateArray(w->NodeCapacity, sizeof(CandidateNode)));
    if (w->Heads == nullptr || w->MovedAt == nullptr || w->Moved == nullptr || w->Nodes == nullptr) {
        return -1;
    }
    std::memset(w->Heads, 0xFF, sizeof(int32_t) * count);
    std::memset(w->MovedAt, 0xFF, sizeof(int32_t) * count);
    for (size_t a = 0; a < w->PairCount; ++a) {
        const FoundPair pair = ByVertexNumber(*w, w->Pairs[a]);
        if (!ListCandidate(w, pair.One, pair.Other)) {
            return -1;
        }
    }
    ReleaseArray(&w->Pairs);

    const ReachTest reach = MakeReachTest(distance);
    const int64_t most_looks = kMostMovedLooks * int64_t(m);
    int64_t looks = 0;
    int32_t removed_count = 0;
    for (int32_t i = 0; i < vertex_count; ++i) {
        removed[i] = 0;
        new_index[i] = i - removed_count;
        // Only candidates are ever listed, and a vertex with no list has
        // nothing within reach.
        if (w->Heads[i] < 0) {
            continue;
        }
        const VertexRecord& v = vertices[i];
        int32_t lowest = INT32_MAX;
        for (int32_t node = w->Heads[i]; node >= 0; node = w->Nodes[node].Next) {
            const int32_t j = w->Nodes[node].Vertex;
            if (j >= lowest || removed[j] != 0) {
                continue;
            }
            const bool moved = w->MovedAt[j] >= 0;
            const float* p = w->Moved + 3 * (moved ? w->MovedAt[j] : 0);
            const VertexRecord& at = vertices[j];
            if (moved ? WithinReach(v.X, v.Y, v.Z, p[0], p[1], p[2], reach)
                      : WithinReach(v.X, v.Y, v.Z, at.X, at.Y, at.Z, reach)) {
                lowest = j;
            }
        }
        if (lowest == INT32_MAX) {
            continue;
        }
        removed[i] = 1;
        new_index[i] = new_index[lowest];
        ++removed_count;
        if (removed_count > most_joins) {
            return -1;
        }
        if (w->MovedAt[lowest] < 0) {
            float* fresh = w->Moved + 3 * w->MovedCount;
            fresh[0] = vertices[lowest].X;
            fresh[1] = vertices[lowest].Y;
            fresh[2] = vertices[lowest].Z;
            w->MovedAt[lowest] = w->MovedCount++;
        }
        float* p = w->Moved + 3 * w->MovedAt[lowest];
        p[0] = Midpoint(v.X, p[0]);
        p[1] = Midpoint(v.Y, p[1]);
        p[2] = Midpoint(v.Z, p[2]);
        if (!ListMoved(w, layout, lowest, i, p[0], p[1], p[2], reach, &looks) || looks > most_looks) {
            return -1;
        }
    }
    // Decided: a moved vertex is kept, and its record moves with it in the
    // compaction that follows.
    for (int32_t j = 0; j < vertex_count; ++j) {
        if (w->MovedAt[j] >= 0) {
            const float* p = w->Moved + 3 * w->MovedAt[j];
            vertices[j].X = p[0];
            vertices[j].Y = p[1];
            vertices[j].Z = p[2];
        }
    }
    return removed_count;
}

template int32_t SettleInIndexOrder<uint32_t>(SortedWork<uint32_t>*, VertexRecord*, int32_t, double, const KeyLayout&,
                                             int32_t*, int32_t*);
template int32_t SettleInIndexOrder<uint64_t>(SortedWork<uint64_t>*, VertexRecord*, int32_t, double, const KeyLayout&,
                                             int32_t*, int32_t*);

}  // namespace sorted_merge_internal
