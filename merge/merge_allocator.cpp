#include "merge_allocator.h"

#include <cstdint>

void* MergeAllocateArray(size_t count, size_t size) {
    if (size != 0 && count > SIZE_MAX / size) {
        return nullptr;
    }
    const size_t bytes = count * size;
    return MergeAllocate(bytes == 0 ? 1 : bytes);
}

void MergeRelease(void* block) {
    if (block != nullptr) {
        MergeDeallocate(block);
    }
}
