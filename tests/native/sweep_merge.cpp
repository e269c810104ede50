/*
 * Walks the vertices in index order and joins each finite selected one to the lowest-numbered kept
 * vertex within the distance. Kept vertices sit in a set ordered by their coordinate along one
 * axis, so a query measures only a narrow band of them. The axis is chosen once, from the
 * positions before any merge. The walk fills new_index and removed, and LiteralRemap then builds
 * the result from both.
 */
#include "sweep_merge.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "literal_merge.h"

namespace {

// A NaN coordinate would break the strict ordering that std::sort and the set of kept vertices
// depend on.
bool HasFinitePosition(const VertexRecord& v) {
    return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

float Coordinate(const VertexRecord& v, int axis) { return axis == 0 ? v.X : (axis == 1 ? v.Y : v.Z); }

// The axis along which the candidate vertices take the most distinct values.
int SweepAxis(const VertexRecord* vertices, int32_t count) {
    int best_axis = 0;
    size_t best_count = 0;
    for (int axis = 0; axis < 3; ++axis) {
        std::vector<float> values;
        for (int32_t k = 0; k < count; ++k) {
            if (vertices[k].Selected != 0 && HasFinitePosition(vertices[k])) {
                values.push_back(Coordinate(vertices[k], axis));
            }
        }
        std::sort(values.begin(), values.end());
        const size_t distinct = size_t(std::unique(values.begin(), values.end()) - values.begin());
        // Strictly greater, so a tie goes to the earlier axis, and without candidates the axis
        // stays 0.
        if (distinct > best_count) {
            best_count = distinct;
            best_axis = axis;
        }
    }
    return best_axis;
}

}  // namespace

MergeResult SweepMergeNearPoints(const MeshArrays& mesh, const MergeSettings& settings, int32_t* new_index,
                                 int32_t* removed) {
    VertexRecord* const vertices = mesh.Vertices;
    const int32_t n = mesh.VertexCount;
    const double distance = settings.Distance;
    const int axis = SweepAxis(vertices, n);
    // Kept selected vertices as (coordinate along the axis, index).
    std::set<std::pair<double, int32_t>> kept;
    int32_t removed_count = 0;
    for (int32_t i = 0; i < n; ++i) {
        VertexRecord& vi = vertices[i];
        removed[i] = 0;
        // Only removals before i count, so a kept vertex gets its place in the compacted array:
        // with 1 and 2 removed, vertex 4 gets 2.
        new_index[i] = i - removed_count;
        if (vi.Selected == 0 || !HasFinitePosition(vi)) {
            continue;
        }
        const double c = Coordinate(vi, axis);
        int32_t target = INT32_MAX;
        // A negative or NaN distance fails this test, so nothing merges.
        if (distance >= 0.0) {
            // PointDistance is at least the difference along one axis, so
            // every vertex within reach lies in this band; the margin covers
            // the rounding of the band's bounds many times over.
            const double margin = (std::fabs(c) + distance) * (1.0 / 1099511627776.0);
            const double low = c - distance - margin;
            const double high = c + distance + margin;
            // INT32_MIN makes the search start at the first entry with coordinate low, whatever
            // its index.
            for (auto it = kept.lower_bound({low, INT32_MIN}); it != kept.end() && it->first <= high; ++it) {
                // The band runs in coordinate order, not index order, so it is walked to its end
                // to find the lowest index.
                if (it->second < target && PointDistance(vi, vertices[it->second]) <= distance) {
                    target = it->second;
                }
            }
        }
        if (target == INT32_MAX) {
            kept.insert({c, i});
            continue;
        }
        removed[i] = 1;
        // The target comes before i and was kept, so its new index is already final.
        new_index[i] = new_index[target];
        ++removed_count;
        if (settings.MiddlePoint != 0) {
            VertexRecord& vj = vertices[target];
            // The coordinate is part of the set's key: the entry must leave under the old value
            // before the vertex moves, or erase would not find it.
            kept.erase({double(Coordinate(vj, axis)), target});
            vj.X = float((double(vi.X) + double(vj.X)) * 0.5);
            vj.Y = float((double(vi.Y) + double(vj.Y)) * 0.5);
            vj.Z = float((double(vi.Z) + double(vj.Z)) * 0.5);
            kept.insert({double(Coordinate(vj, axis)), target});
        }
    }
    return LiteralRemap(mesh, new_index, removed, removed_count);
}
