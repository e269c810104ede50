// Small meshes for the merge tests and the helpers that run a merge over them.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "../support/record_bytes.h"
#include "mesh_records.h"
#include "near_point_merge.h"

using TestMesh = RecordMesh;

/// The merge's view of a test mesh.
inline MeshArrays Arrays(TestMesh& mesh) {
    return MeshArrays{mesh.Vertices.data(), int32_t(mesh.Vertices.size()), mesh.Faces.data(),
                      int32_t(mesh.Faces.size()),  mesh.Links.data(),         int32_t(mesh.Links.size())};
}

/// A selected (or not) vertex whose host fields carry a pattern derived from
/// tag, so that moved records can be recognised.
inline VertexRecord MakeVertex(float x, float y, float z, int32_t selected = 1, uint32_t tag = 0) {
    VertexRecord v;
    v.X = x;
    v.Y = y;
    v.Z = z;
    v.HostField[0] = 0xA5000000u | tag;
    v.HostField[1] = 0x7F800001u;  // a signalling-NaN pattern
    v.Selected = selected;
    return v;
}

inline FaceRecord MakeFace(int32_t a, int32_t b, int32_t c, uint32_t tag = 0) {
    FaceRecord f;
    f.V0 = a;
    f.V1 = b;
    f.V2 = c;
    f.HostField[0] = 0xF0000000u | tag;
    f.HostField[1] = 0xFFC00001u;
    return f;
}

inline LinkRecord MakeLink(int32_t vertex, uint32_t tag = 0) {
    LinkRecord l;
    for (uint32_t k = 0; k < 5; ++k) {
        l.HostField[k] = 0x11110000u | (tag << 4) | k;
    }
    l.Vertex = vertex;
    return l;
}

/// Output of one merge: the arrays cut to their new counts, and the counts.
struct MergeOutcome {
    TestMesh Mesh;
    MergeResult Result;
    std::vector<int32_t> NewIndex;
    std::vector<int32_t> Removed;
};

/// Runs MergeNearPoints on a copy of mesh.
MergeOutcome RunFastMerge(const TestMesh& mesh, const MergeSettings& settings);

/// Runs the step-by-step reference merge on a copy of mesh.
MergeOutcome RunLiteralMerge(const TestMesh& mesh, const MergeSettings& settings);
