// STL inside the mesh formats module: the binary and ASCII writers behind
// WriteMesh (the reader is ReadStl in mesh_formats.h).
#pragma once

#include <string>

#include "format_support.h"

/// Writes the kept triangles of mesh after view as a binary STL, or an ASCII
/// one when ascii is set. A facet whose three corners did not move keeps the
/// normal (and attribute word) it was read with; any other gets its normal
/// computed from the corners.
bool WriteStl(const MeshFile& mesh, const WeldView& view, bool ascii, std::string* out, std::string* error,
              const MeshProgress* progress);
