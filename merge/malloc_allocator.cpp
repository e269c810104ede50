// The merge's storage from the C runtime: the allocator of native builds.
#include <cstdlib>

#include "merge_allocator.h"

void* MergeAllocate(size_t size) { return std::malloc(size); }

void MergeDeallocate(void* block) { std::free(block); }
