// Faces that a weld has collapsed: two of their three corners on one vertex.
// The module keeps every face it is given; removing these is the stand-in's
// own --drop-degenerate option.
#pragma once

#include <cstddef>
#include <cstdint>

/// Marks each of triangle_count triangles (three corners each, in triangles)
/// in keep: 0 when two of its corners name the same vertex, 1 otherwise.
/// Returns how many were marked 0. A triangle whose corners are distinct but
/// lie at one position is kept: it still names three vertices.
size_t MarkCollapsedTriangles(const int32_t* triangles, size_t triangle_count, uint8_t* keep);
