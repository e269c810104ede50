/*
 * Merges near vertices in place, in two passes. The first takes the vertices in ascending order,
 * marks each as kept or absorbed by an earlier kept one, and may move the absorber, so later
 * decisions depend on earlier moves. The second uses the finished removed and new_index arrays to
 * rewrite faces, then compact vertices and links. Face corners and link vertices must be valid old
 * indexes, because they index those arrays directly.
 */
#include "literal_merge.h"

#include <cmath>
#include <cstring>

namespace {

bool HasFinitePosition(const VertexRecord& v) {
    return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

}  // namespace

MergeResult LiteralMergeNearPoints(const MeshArrays& mesh, const MergeSettings& settings, int32_t* new_index,
                                   int32_t* removed) {
    VertexRecord* const vertices = mesh.Vertices;
    const int32_t vertex_count = mesh.VertexCount;
    const float distance = settings.Distance;
    const int32_t middle_point = settings.MiddlePoint;
    // An empty mesh has no entry 0, which the lines below write without a test.
    if (vertex_count == 0) {
        return MergeResult{0, mesh.LinkCount, 0};
    }
    int32_t removed_count = 0;
    removed[0] = 0;
    new_index[0] = 0;
    for (int32_t i = 1; i < vertex_count; ++i) {
        VertexRecord& vi = vertices[i];
        // A vertex with a non-finite coordinate never joins (and, below, is
        // never joined), whatever the distance, +inf included.
        if (vi.Selected == 0 || !HasFinitePosition(vi)) {
            removed[i] = 0;
            new_index[i] = i - removed_count;
            continue;
        }
        int32_t target = -1;
        for (int32_t j = 0; j < i; ++j) {
            // Within reach: the distance is not greater than the threshold,
            // which a NaN threshold never is, and j's position is finite
            // (tested last: only an infinite threshold reaches a non-finite j).
            if (vertices[j].Selected != 0 && PointDistance(vi, vertices[j]) <= double(distance) &&
                removed[j] == 0 && HasFinitePosition(vertices[j])) {
                target = j;
                break;
            }
        }
        if (target < 0) {
            removed[i] = 0;
            new_index[i] = i - removed_count;
            continue;
        }
        removed[i] = 1;
        // The target is itself kept, so its new index is already final and no chain has to be
        // followed.
        new_index[i] = new_index[target];
        ++removed_count;
        // The midpoint is taken from where the target stands now, not from all points it absorbed.
        // With distance 1 and X values 0, 1 and 1.5, the second moves the first to 0.5, which
        // brings the third within reach and moves it on to 1.
        if (middle_point != 0) {
            VertexRecord& vj = vertices[target];
            vj.X = float((double(vi.X) + double(vj.X)) * 0.5);
            vj.Y = float((double(vi.Y) + double(vj.Y)) * 0.5);
            vj.Z = float((double(vi.Z) + double(vj.Z)) * 0.5);
        }
    }
    return LiteralRemap(mesh, new_index, removed, removed_count);
}

MergeResult LiteralRemap(const MeshArrays& mesh, const int32_t* new_index, const int32_t* removed,
                         int32_t removed_count) {
    VertexRecord* const vertices = mesh.Vertices;
    FaceRecord* const faces = mesh.Faces;
    LinkRecord* const links = mesh.Links;
    const int32_t vertex_count = mesh.VertexCount;
    const int32_t face_count = mesh.FaceCount;
    const int32_t link_count = mesh.LinkCount;
    if (removed_count == 0) {
        return MergeResult{vertex_count, link_count, 0};
    }

    for (int32_t f = 0; f < face_count; ++f) {
        int32_t* corners[3] = {&faces[f].V0, &faces[f].V1, &faces[f].V2};
        for (int32_t* c : corners) {
            *c = new_index[*c];
        }
    }

    // Stable compaction: the survivors keep their order.
    int32_t count = 0;
    // count never passes k, so no vertex is overwritten before it has been read.
    for (int32_t k = 0; k < vertex_count; ++k) {
        if (removed[k] == 0) {
            std::memmove(&vertices[count++], &vertices[k], sizeof(VertexRecord));
        }
    }

    int32_t links_left = 0;
    for (int32_t k = 0; k < link_count; ++k) {
        const int32_t vertex = links[k].Vertex;
        // Unlike a face corner, a link on an absorbed vertex is dropped, not passed on to the
        // absorber.
        if (removed[vertex] == 0) {
            std::memmove(&links[links_left], &links[k], sizeof(LinkRecord));
            links[links_left++].Vertex = new_index[vertex];
        }
    }
    return MergeResult{count, links_left, removed_count};
}
