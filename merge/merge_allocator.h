// Where the merge takes the storage of its search index from. The merge
// library declares the two functions but does not define them: every program
// links exactly one implementation, chosen by what it is. Native builds link
// merge/malloc_allocator.cpp (target merge_malloc_allocator); the DLL links
// one on the process heap; tests that make allocations fail link their own.
#pragma once

#include <cstddef>

/// Allocates size bytes (size > 0), aligned for any record type; returns null
/// on failure. Defined by the program, not by the merge library.
void* MergeAllocate(size_t size);

/// Releases a block returned by MergeAllocate; never called with null.
/// Defined by the program, not by the merge library.
void MergeDeallocate(void* block);

/// Allocates count elements of size bytes each through MergeAllocate, refusing
/// products that overflow size_t; null on failure.
void* MergeAllocateArray(size_t count, size_t size);

/// Releases a block from MergeAllocateArray; null is ignored.
void MergeRelease(void* block);

/// Moves *block (used elements of size bytes each, possibly null when used
/// is 0) into a new block of capacity elements and releases the old one.
/// False, leaving *block as it was, when the new block cannot be had.
bool MergeGrowArray(void** block, size_t used, size_t capacity, size_t size);

/// MergeGrowArray for an array of T.
template <typename T>
bool MergeGrow(T** block, size_t used, size_t capacity) {
    void* moved = *block;
    if (!MergeGrowArray(&moved, used, capacity, sizeof(T))) {
        return false;
    }
    *block = static_cast<T*>(moved);
    return true;
}
