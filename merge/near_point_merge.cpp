#include "near_point_merge.h"

#include <cmath>

#include "exact_index.h"
#include "key_hash.h"
#include "merge_remap.h"
#include "midpoint.h"
#include "point_grid.h"
#include "sorted_merge.h"

double PointDistance(const VertexRecord& a, const VertexRecord& b) {
    const double dx = double(a.X) - double(b.X);
    const double dy = double(a.Y) - double(b.Y);
    const double dz = double(a.Z) - double(b.Z);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

namespace {

// How far ahead the table slot of a coming vertex's cell is loaded, and,
// when the vertices come in no spatial order and most cells pack (see
// PointGridWantsDeepPrefetch), how far ahead the slot is read again and what
// it names (the cell's list or node) loaded. Hints for the node's sub-cells
// and their lists too, two and one vertices ahead, cost more time than they
// saved: each read the node and the sub-cells' links once more. A mesh
// in file order moves to another cell on most vertices too (a scanned
// soup's cells hold one or two kept vertices), but finds what its cells name
// in cache.
constexpr int32_t kSlotAhead = 8;
constexpr int32_t kListAhead = 4;
// Holds the look-ahead of every vertex from this one to kSlotAhead ahead.
constexpr int32_t kAheadRing = 16;
static_assert(kAheadRing > kSlotAhead, "the vertex queried keeps its look-ahead until its query");

// Decides the merges in ascending vertex order; fills removed and new_index
// and returns the number of removed vertices, or -1 when the grid cannot grow.
// Moved positions are kept in the grid and written to the vertices by the
// caller, so a failure leaves the vertex array as it came.
int32_t DecideMerges(const VertexRecord* vertices, int32_t vertex_count, bool middle_point,
                     PointGrid* grid, int32_t* new_index, int32_t* removed) {
    // What the look-ahead found of the coming vertices, by vertex number
    // modulo kAheadRing.
    PointGridAhead ahead[kAheadRing];
    for (int32_t j = 0; j < kSlotAhead && j < vertex_count; ++j) {
        PointGridLookAhead(grid, vertices[j].X, vertices[j].Y, vertices[j].Z, &ahead[j]);
    }
    int32_t removed_count = 0;
    for (int32_t i = 0; i < vertex_count; ++i) {
        // The cell of a coming vertex loads while this one is decided.
        if (i + kSlotAhead < vertex_count) {
            const VertexRecord& coming = vertices[i + kSlotAhead];
            PointGridLookAhead(grid, coming.X, coming.Y, coming.Z, &ahead[(i + kSlotAhead) % kAheadRing]);
        }
        if (PointGridWantsDeepPrefetch(grid)) {
            if (i + kListAhead < vertex_count) {
                PointGridPrefetchList(grid, ahead[(i + kListAhead) % kAheadRing]);
            }
        }
        const VertexRecord& v = vertices[i];
        removed[i] = 0;
        new_index[i] = i - removed_count;
        if (!IsGridCandidate(v)) {
            continue;
        }
        PointGridPlace place;
        const int32_t target = PointGridFindLowest(grid, ahead[i % kAheadRing], v.X, v.Y, v.Z, &place);
        if (target < 0) {
            if (!PointGridInsert(grid, place, new_index[i], v.X, v.Y, v.Z)) {
                return -1;
            }
            continue;
        }
        const PointGridEntry& t = grid->Entries[target];
        removed[i] = 1;
        new_index[i] = grid->EntryIndex[target];
        ++removed_count;
        if (middle_point &&
            !PointGridMove(grid, place, target, Midpoint(v.X, t.X), Midpoint(v.Y, t.Y), Midpoint(v.Z, t.Z))) {
            return -1;
        }
    }
    return removed_count;
}

// DecideMerges at distance 0, over the index of exact positions: a vertex
// joins the kept vertex at its very position, which is the lowest kept one
// there (a later one at it would have joined it). The home slot of a coming
// vertex's position loads while this one is decided.
int32_t DecideExactMerges(const VertexRecord* vertices, int32_t vertex_count, bool middle_point,
                          ExactIndex* index, int32_t* new_index, int32_t* removed) {
    // The hash of each coming vertex's position and the draw of words it was
    // taken under, by vertex number modulo kAheadRing.
    uint32_t hashes[kAheadRing];
    uint32_t draws[kAheadRing];
    for (int32_t j = 0; j < kSlotAhead && j < vertex_count; ++j) {
        hashes[j] = ExactIndexHash(index, vertices[j].X, vertices[j].Y, vertices[j].Z);
        draws[j] = index->Draws;
        ExactIndexPrefetch(index, hashes[j]);
    }
    int32_t removed_count = 0;
    for (int32_t i = 0; i < vertex_count; ++i) {
        if (i + kSlotAhead < vertex_count) {
            const VertexRecord& coming = vertices[i + kSlotAhead];
            const int32_t ring = (i + kSlotAhead) % kAheadRing;
            hashes[ring] = ExactIndexHash(index, coming.X, coming.Y, coming.Z);
            draws[ring] = index->Draws;
            ExactIndexPrefetch(index, hashes[ring]);
        }
        const VertexRecord& v = vertices[i];
        removed[i] = 0;
        new_index[i] = i - removed_count;
        if (!IsGridCandidate(v)) {
            continue;
        }
        const int32_t ring = i % kAheadRing;
        const uint32_t hash = draws[ring] == index->Draws ? hashes[ring] : ExactIndexHash(index, v.X, v.Y, v.Z);
        const int32_t target = ExactIndexFind(index, hash, v.X, v.Y, v.Z);
        if (target < 0) {
            if (!ExactIndexInsert(index, hash, new_index[i], v.X, v.Y, v.Z)) {
                return -1;
            }
            continue;
        }
        ExactEntry& t = index->Entries[target];
        removed[i] = 1;
        new_index[i] = t.NewIndex;
        ++removed_count;
        if (middle_point) {
            t.X = Midpoint(v.X, t.X);
            t.Y = Midpoint(v.Y, t.Y);
            t.Z = Midpoint(v.Z, t.Z);
        }
    }
    return removed_count;
}

// MergeNearPoints at distance 0.
bool MergeExactPoints(const MeshArrays& mesh, const MergeSettings& settings, int32_t* new_index, int32_t* removed,
                      MergeResult* result) {
    const int32_t n = mesh.VertexCount;
    // The index's storage is released on the one path below, whatever happened.
    ExactIndex index{};
    bool decided = false;
    if (ExactIndexCreate(&index, n, FreshHashSeed(&index))) {
        const int32_t removed_count =
            DecideExactMerges(mesh.Vertices, n, settings.MiddlePoint != 0, &index, new_index, removed);
        if (removed_count >= 0) {
            decided = true;
            *result = ApplyMergeRemap(mesh, new_index, removed, removed_count);
            if (settings.MiddlePoint != 0 && removed_count > 0) {
                // Entries hold the current positions of every surviving
                // selected vertex; its record now lies at its new index.
                for (int32_t e = 0; e < index.EntryCount; ++e) {
                    VertexRecord& v = mesh.Vertices[index.Entries[e].NewIndex];
                    v.X = index.Entries[e].X;
                    v.Y = index.Entries[e].Y;
                    v.Z = index.Entries[e].Z;
                }
            }
        }
    }
    ExactIndexDestroy(&index);
    return decided;
}

}  // namespace

bool MergeNearPoints(const MeshArrays& mesh, const MergeSettings& settings, int32_t* new_index, int32_t* removed,
                     MergeResult* result) {
    const int32_t n = mesh.VertexCount;
    if (n < 0 || mesh.FaceCount < 0 || mesh.LinkCount < 0 || result == nullptr ||
        (n > 0 && (mesh.Vertices == nullptr || new_index == nullptr || removed == nullptr)) ||
        (mesh.FaceCount > 0 && mesh.Faces == nullptr) || (mesh.LinkCount > 0 && mesh.Links == nullptr)) {
        return false;
    }

    const double reach = settings.Distance;
    if (!(reach >= 0.0)) {
        // No pair is within a negative or NaN distance.
        KeepEveryVertex(n, new_index, removed);
        *result = MergeResult{n, mesh.LinkCount, 0};
        return true;
    }

    if (reach == 0.0) {
        return MergeExactPoints(mesh, settings, new_index, removed, result);
    }
    const bool middle_point = settings.MiddlePoint != 0;
    bool many_join = false;
    if (SortedMergePays(mesh.Vertices, n, reach, middle_point, &many_join)) {
        // Vertices in no spatial order: their joins settled in cell order
        // (sorted_merge.h), unless that path declines. With Middle point it
        // moves the kept vertices' records before the compaction carries
        // them.
        const int32_t removed_count =
            DecideSortedMerges(mesh.Vertices, n, reach, middle_point, new_index, removed, many_join);
        if (removed_count >= 0) {
            *result = ApplyMergeRemap(mesh, new_index, removed, removed_count);
            return true;
        }
    }
    // The grid's storage is released on the one path below, whatever happened.
    PointGrid grid;
    bool decided = false;
    if (PointGridCreate(&grid, n, reach)) {
        const int32_t removed_count =
            DecideMerges(mesh.Vertices, n, middle_point, &grid, new_index, removed);
        if (removed_count >= 0) {
            decided = true;
            *result = ApplyMergeRemap(mesh, new_index, removed, removed_count);
            if (settings.MiddlePoint != 0 && removed_count > 0) {
                // Entries hold the current positions of every surviving
                // selected vertex; its record now lies at its new index.
                for (int32_t e = 0; e < grid.EntryCount; ++e) {
                    VertexRecord& v = mesh.Vertices[grid.EntryIndex[e]];
                    v.X = grid.Entries[e].X;
                    v.Y = grid.Entries[e].Y;
                    v.Z = grid.Entries[e].Z;
                }
            }
        }
    }
    PointGridDestroy(&grid);
    return decided;
}
