// The merge core as it landed at the commit bench/landed_core.cmake names,
// linked beside the current one for A/B timing in one process.
#pragma once

#include <cstdint>

#include "near_point_merge.h"

/// MergeNearPoints of the landed core, on the current core's records (their
/// layout is fixed by mesh_records.h and checked against the landed one).
/// Same contract and same answer as MergeNearPoints; allocates through the
/// program's MergeAllocate/MergeDeallocate.
bool LandedMergeNearPoints(const MeshArrays& mesh, const MergeSettings& settings, int32_t* new_index,
                           int32_t* removed, MergeResult* result);
