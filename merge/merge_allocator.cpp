/*
 * Array helpers that keep zero sizes and null blocks away from MergeAllocate and MergeDeallocate.
 */
#include "merge_allocator.h"

#include <cstdint>
#include <cstring>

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

bool MergeGrowArray(void** block, size_t used, size_t capacity, size_t size) {
    void* grown = MergeAllocateArray(capacity, size);
    if (grown == nullptr) {
        return false;
    }
    // A first growth may pass a null *block with used 0, and memcpy must not get null even for
    // zero bytes.
    if (used > 0) {
        std::memcpy(grown, *block, used * size);
    }
    MergeRelease(*block);
    *block = grown;
    return true;
}
