// The bridge to the landed core: its headers are read inside namespace
// landed (their paths come from bench/landed_core.cmake), its
// records are layout-identical to the current ones, and its allocator
// forwards to the program's.
#include "landed_merge.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "merge_allocator.h"

namespace landed {
#include CNP_LANDED_NEAR_POINT_MERGE_H
#include CNP_LANDED_MERGE_ALLOCATOR_H

void* MergeAllocate(size_t size) { return ::MergeAllocate(size); }
void MergeDeallocate(void* block) { ::MergeDeallocate(block); }
}  // namespace landed

static_assert(sizeof(landed::VertexRecord) == sizeof(VertexRecord), "vertex records differ");
static_assert(sizeof(landed::FaceRecord) == sizeof(FaceRecord), "face records differ");
static_assert(sizeof(landed::LinkRecord) == sizeof(LinkRecord), "link records differ");

bool LandedMergeNearPoints(const MeshArrays& mesh, const MergeSettings& settings, int32_t* new_index,
                           int32_t* removed, MergeResult* result) {
    const landed::MeshArrays arrays{reinterpret_cast<landed::VertexRecord*>(mesh.Vertices), mesh.VertexCount,
                                    reinterpret_cast<landed::FaceRecord*>(mesh.Faces), mesh.FaceCount,
                                    reinterpret_cast<landed::LinkRecord*>(mesh.Links), mesh.LinkCount};
    landed::MergeResult counts{};
    if (!landed::MergeNearPoints(arrays, landed::MergeSettings{settings.Distance, settings.MiddlePoint}, new_index,
                                 removed, result != nullptr ? &counts : nullptr)) {
        return false;
    }
    *result = MergeResult{counts.VertexCount, counts.LinkCount, counts.RemovedCount};
    return true;
}
