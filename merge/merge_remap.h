// The second half of a merge: applying decided joins to the three arrays.
// Internal to merge/.
#pragma once

#include <cstdint>

#include "near_point_merge.h"

/// Rewrites the faces, compacts the vertices and filters the bound records of
/// mesh as the merge decided: removed[k] and new_index[k] (n entries each,
/// complete) say whether old vertex k went and where it, or the vertex it
/// joined, now lies. Nothing changes when removed_count is 0. Returns the
/// counts.
MergeResult ApplyMergeRemap(const MeshArrays& mesh, const int32_t* new_index, const int32_t* removed,
                            int32_t removed_count);

/// Fills removed[0..n) with 0 and new_index[0..n) with k at k: the remap of
/// a merge where no vertex joins.
void KeepEveryVertex(int32_t n, int32_t* new_index, int32_t* removed);
