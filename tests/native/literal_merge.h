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
