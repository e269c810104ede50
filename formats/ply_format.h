// PLY inside the mesh formats module: the writer behind WriteMesh (the reader
// is ReadPly in mesh_formats.h).
#pragma once

#include <string>

#include "format_support.h"

/// Writes mesh after view as PLY. A mesh read from PLY keeps its header
/// (element counts updated), its encoding, every vertex property of the
/// surviving vertices (positions rewritten only where they moved), every face
/// property (a per-corner list split with the face, see
/// PlyProperty::ValuesPerCorner; anything else copied to each triangle of a
/// split face) and any other element
/// unchanged. A mesh from another format becomes a binary little-endian PLY
/// of float positions and triangles.
bool WritePly(const MeshFile& mesh, const WeldView& view, std::string* out, std::string* error,
              const MeshProgress* progress);
