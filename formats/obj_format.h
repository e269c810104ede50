// OBJ inside the mesh formats module: the writer behind WriteMesh (the reader
// is ReadObj in mesh_formats.h).
#pragma once

#include <string>

#include "format_support.h"

/// Writes mesh after view as OBJ. A mesh read from OBJ keeps every line that
/// is neither a vertex nor a face in its place; vertex lines are written in
/// output order at the place of their source vertex (all at the first vertex
/// line when the weld does not keep the input order), each with what followed
/// its coordinates; each kept triangle is a face at the place of the face it
/// came from, its corners keeping their texture-coordinate and normal
/// numbers; "l" and "p" statements stay in their place with their vertices
/// renumbered (also when all their corners became one vertex). A mesh from
/// another format becomes plain "v" and "f" lines.
bool WriteObj(const MeshFile& mesh, const WeldView& view, std::string* out, const MeshProgress* progress);
