#include "near_point_merge.h"

#include <cmath>

#include "exp_grid.h"
#include "exp_phases.h"

namespace EXP_NS {

namespace {

inline bool HasFinitePosition(const VertexRecord& v) {
    return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

inline float Midpoint(float a, float b) {
    // In double the sum cannot overflow; it is rounded to float32 once.
    return static_cast<float>((double(a) + double(b)) * 0.5);
}

// Decides the merges in ascending vertex order; fills removed and new_index
// and returns the number of removed vertices, or -1 when the grid cannot grow.
// Moved positions are kept in the grid and written to the vertices by the
// caller, so a failure leaves the vertex array as it came.
int32_t DecideMerges(const VertexRecord* vertices, int32_t vertex_count, double distance, bool middle_point,
                     PointGrid* grid, int32_t* new_index, int32_t* removed) {
    int32_t removed_count = 0;
    for (int32_t i = 0; i < vertex_count; ++i) {
        const VertexRecord& v = vertices[i];
#if EXP_PREFETCH
        // Queries are latency-bound on the hash table and the entries: touch
        // the lines of vertex i + 16's cell early, and of i + 4's first entry.
        if (i + 16 < vertex_count) {
            const VertexRecord& a = vertices[i + 16];
            if (a.Selected != 0 && HasFinitePosition(a)) PointGridPrefetchSlot(grid, a.X, a.Y, a.Z);
        }
        if (i + 4 < vertex_count) {
            const VertexRecord& b = vertices[i + 4];
            if (b.Selected != 0 && HasFinitePosition(b)) PointGridPrefetchEntries(grid, b.X, b.Y, b.Z);
        }
#endif
        removed[i] = 0;
        new_index[i] = i - removed_count;
        if (v.Selected == 0 || !HasFinitePosition(v)) {
            continue;
        }
        const int32_t target = PointGridFindLowest(grid, v, distance);
        if (target < 0) {
            if (!PointGridInsert(grid, i, v.X, v.Y, v.Z)) {
                return -1;
            }
            continue;
        }
        const PointGridEntry& t = grid->Entries[target];
        removed[i] = 1;
        new_index[i] = new_index[t.Vertex];
        ++removed_count;
        if (middle_point &&
            !PointGridMove(grid, target, Midpoint(v.X, t.X), Midpoint(v.Y, t.Y), Midpoint(v.Z, t.Z))) {
            return -1;
        }
    }
    return removed_count;
}

}  // namespace

bool MergeNearPoints(VertexRecord* vertices, int32_t vertex_count, FaceRecord* faces, int32_t face_count,
                     LinkRecord* links, int32_t link_count, float distance, int32_t middle_point,
                     int32_t* new_index, int32_t* removed, MergeResult* result) {
    if (vertex_count < 0 || face_count < 0 || link_count < 0 || result == nullptr ||
        (vertex_count > 0 && (vertices == nullptr || new_index == nullptr || removed == nullptr)) ||
        (face_count > 0 && faces == nullptr) || (link_count > 0 && links == nullptr)) {
        return false;
    }

    const double reach = distance;
    if (!(reach >= 0.0)) {
        // No pair is within a negative or NaN distance.
        for (int32_t k = 0; k < vertex_count; ++k) {
            removed[k] = 0;
            new_index[k] = k;
        }
        *result = MergeResult{vertex_count, link_count, 0};
        return true;
    }

    double t0 = PhaseNow();
    PointGrid grid;
    const bool created = PointGridCreate(&grid, vertices, vertex_count, reach);
    double t1 = PhaseNow();
    g_phase_times.Create += t1 - t0;
    if (!created) {
        return false;
    }
    const int32_t removed_count =
        DecideMerges(vertices, vertex_count, reach, middle_point != 0, &grid, new_index, removed);
    t0 = PhaseNow();
    g_phase_times.Decide += t0 - t1;
    if (removed_count < 0) {
        PointGridDestroy(&grid);
        return false;
    }
    if (middle_point != 0 && removed_count > 0) {
        // Entries hold the current positions of every surviving selected vertex.
        for (int32_t e = 0; e < grid.EntryCount; ++e) {
            VertexRecord& v = vertices[grid.Entries[e].Vertex];
            v.X = grid.Entries[e].X;
            v.Y = grid.Entries[e].Y;
            v.Z = grid.Entries[e].Z;
        }
    }
    PointGridDestroy(&grid);
    t1 = PhaseNow();
    g_phase_times.WriteBack += t1 - t0;

    *result = ApplyMergeRemap(vertices, vertex_count, faces, face_count, links, link_count, new_index, removed,
                              removed_count);
    g_phase_times.Remap += PhaseNow() - t1;
    return true;
}

}  // namespace EXP_NS
