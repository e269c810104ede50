// The merge as defined, found by a sweep instead of a scan: the kept vertices
// ordered by one coordinate, so that a query tests only those whose
// coordinate along that axis lies within the distance of its own. Shares no
// code with the search grid; for meshes too large for the step-by-step
// reference. Its cost grows with the number of such pairs, so it suits
// meshes spread along at least one axis.
#pragma once

#include <cstdint>

#include "near_point_merge.h"

/// Same contract and results as LiteralMergeNearPoints.
MergeResult SweepMergeNearPoints(const MeshArrays& mesh, const MergeSettings& settings, int32_t* new_index,
                                 int32_t* removed);
