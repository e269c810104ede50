/*
 * Applies the decided joins in place, without allocating: faces are renumbered, then surviving
 * vertices and links slide down over the removed ones.
 */
#include <cstring>

#include "merge_remap.h"

MergeResult ApplyMergeRemap(const MeshArrays& mesh, const int32_t* new_index, const int32_t* removed,
                            int32_t removed_count) {
    if (removed_count == 0) {
        return MergeResult{mesh.VertexCount, mesh.LinkCount, 0};
    }
    VertexRecord* const vertices = mesh.Vertices;
    FaceRecord* const faces = mesh.Faces;
    LinkRecord* const links = mesh.Links;

    // No face is dropped: one whose corners joined stays, with an index repeated.
    for (int32_t f = 0; f < mesh.FaceCount; ++f) {
        faces[f].V0 = new_index[faces[f].V0];
        faces[f].V1 = new_index[faces[f].V1];
        faces[f].V2 = new_index[faces[f].V2];
    }

    // Survivors close up in order: the record of old vertex k lands at
    // new_index[k]. Whole records move, so host fields keep their bits.
    int32_t kept = 0;
    // With removed = {0, 1, 0}, vertex 2 moves to slot 1; kept never exceeds k, so no unread
    // record is overwritten.
    for (int32_t k = 0; k < mesh.VertexCount; ++k) {
        if (removed[k] == 0) {
            if (kept != k) {
                std::memcpy(&vertices[kept], &vertices[k], sizeof(VertexRecord));
            }
            ++kept;
        }
    }

    int32_t kept_links = 0;
    for (int32_t k = 0; k < mesh.LinkCount; ++k) {
        const int32_t vertex = links[k].Vertex;
        if (removed[vertex] != 0) {
            continue;
        }
        if (kept_links != k) {
            std::memcpy(&links[kept_links], &links[k], sizeof(LinkRecord));
        }
        // Written even when the record stayed in place, since its vertex may have moved; both
        // tables are indexed by the old number.
        links[kept_links].Vertex = new_index[vertex];
        ++kept_links;
    }

    return MergeResult{kept, kept_links, removed_count};
}
