#include "merge_allocator.h"

#include <cstdint>
#include <cstdlib>

namespace {

void* DefaultAllocate(size_t size) { return std::malloc(size); }
void DefaultDeallocate(void* block) { std::free(block); }

MergeAllocateFunction g_allocate = DefaultAllocate;
MergeDeallocateFunction g_deallocate = DefaultDeallocate;

}  // namespace

void SetMergeAllocator(MergeAllocateFunction allocate, MergeDeallocateFunction deallocate) {
    if (allocate == nullptr || deallocate == nullptr) {
        g_allocate = DefaultAllocate;
        g_deallocate = DefaultDeallocate;
        return;
    }
    g_allocate = allocate;
    g_deallocate = deallocate;
}

void* MergeAllocate(size_t size) { return g_allocate(size == 0 ? 1 : size); }

void MergeDeallocate(void* block) {
    if (block != nullptr) {
        g_deallocate(block);
    }
}

void* MergeAllocateArray(size_t count, size_t size) {
    if (size != 0 && count > SIZE_MAX / size) {
        return nullptr;
    }
    return MergeAllocate(count * size);
}
