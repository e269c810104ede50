// The merge's search index lives on the process heap, like every other block
// the command allocates and every array the modeller hands over.
#include <windows.h>

#include "merge_allocator.h"

void* MergeAllocate(size_t size) { return HeapAlloc(GetProcessHeap(), 0, size); }

void MergeDeallocate(void* block) { HeapFree(GetProcessHeap(), 0, block); }
