#include "merge_remap.h"

void KeepEveryVertex(int32_t n, int32_t* new_index, int32_t* removed) {
    for (int32_t k = 0; k < n; ++k) {
        removed[k] = 0;
        new_index[k] = k;
    }
}

MergeResult ApplyMergeRemap(const MeshArrays& mesh, const int32_t* new_index, const int32_t* removed,
                            int32_t removed_count) {
    if (removed_count == 0) {
        return MergeResult{mesh.VertexCount, mesh.LinkCount, 0};
    }
    VertexRecord* const vertices = mesh.Vertices;
    FaceRecord* const faces = mesh.Faces;
    LinkRecord* const links = mesh.Links;

    for (int32_t f = 0; f < mesh.FaceCount; ++f) {
        faces[f].V0 = new_index[faces[f].V0];
        faces[f].V1 = new_index[faces[f].V1];
        faces[f].V2 = new_index[faces[f].V2];
    }

    // Survivors close up in order: the record of old vertex k lands at
    // new_index[k]. Whole records move, so host fields keep their bits. Every
    // record is copied to the next free place and only a survivor keeps it
    // there: which vertices go follows no pattern a branch could learn, and
    // each line of the array is read either way. That also writes over the
    // first record past the survivors, which keeps its bits as the host gave
    // them: it is put back.
    const int32_t survivors = mesh.VertexCount - removed_count;
    const VertexRecord first_past = vertices[survivors];
    int32_t kept = 0;
    for (int32_t k = 0; k < mesh.VertexCount; ++k) {
        const VertexRecord record = vertices[k];
        vertices[kept] = record;
        kept += removed[k] == 0 ? 1 : 0;
    }
    vertices[survivors] = first_past;

    // The bound records close up the same way, but their count is known only
    // at the end: a removed vertex's record is written back unchanged to its
    // own place, which was just read, in place of a branch; nothing past the
    // kept records changes.
    int32_t kept_links = 0;
    for (int32_t k = 0; k < mesh.LinkCount; ++k) {
        LinkRecord record = links[k];
        const int32_t vertex = record.Vertex;
        const int32_t keep = removed[vertex] == 0 ? 1 : 0;
        const int32_t mask = -keep;
        record.Vertex = (new_index[vertex] & mask) | (vertex & ~mask);
        links[(kept_links & mask) | (k & ~mask)] = record;
        kept_links += keep;
    }

    return MergeResult{kept, kept_links, removed_count};
}
