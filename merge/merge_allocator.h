// Where the merge takes the storage of its search index from. The module's
// allocator is replaceable, so that a host process can route it to its own
// heap and a test can make allocations fail on purpose.
#pragma once

#include <cstddef>

/// Allocates size bytes, aligned for any record type; returns null on failure.
using MergeAllocateFunction = void* (*)(size_t size);
/// Releases a block returned by the matching allocate function; null is ignored.
using MergeDeallocateFunction = void (*)(void* block);

/// Replaces the allocator used by the merge. Passing null for either function
/// restores the C runtime's malloc and free. Not thread-safe: call it while no
/// merge runs.
void SetMergeAllocator(MergeAllocateFunction allocate, MergeDeallocateFunction deallocate);

/// Allocates through the current merge allocator; null on failure or when the
/// size does not fit in size_t arithmetic.
void* MergeAllocate(size_t size);

/// Releases a block from MergeAllocate; null is ignored.
void MergeDeallocate(void* block);

/// Allocates count elements of size bytes each, refusing products that
/// overflow size_t; null on failure.
void* MergeAllocateArray(size_t count, size_t size);
