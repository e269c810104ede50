// The merge exactly as it is defined, step by step: each selected vertex is
// compared with every earlier vertex in ascending order until the first one
// that may absorb it. The search is quadratic; the remap is a plain linear
// pass. The reference that the fast merge must match byte for byte.
#pragma once

#include <cstdint>

#include "near_point_merge.h"

/// Same contract and results as MergeNearPoints (without allocation).
MergeResult LiteralMergeNearPoints(const MeshArrays& mesh, const MergeSettings& settings, int32_t* new_index,
                                   int32_t* removed);

/// The second half of the merge, as plainly: rewrites the face corners by
/// new_index, compacts the vertices whose removed entry is 0 in order and
/// drops the bound records of the others. removed_count is the number of
/// removed vertices; with 0 nothing changes.
MergeResult LiteralRemap(const MeshArrays& mesh, const int32_t* new_index, const int32_t* removed,
                         int32_t removed_count);
