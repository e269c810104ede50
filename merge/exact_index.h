// The index of a merge at distance 0, where a vertex joins only a kept
// vertex at its very position: one seeded table over the kept positions,
// with no cells. Internal to merge/.
//
// PointDistance is 0 exactly when every difference is (differences of
// float32 values are exact in double), so within reach means equal
// coordinates, both zeros alike. Each kept position is in the table once: a
// later vertex at it joins it, and a midpoint of two equal positions is
// that position (a zero of either sign becomes +0), so an entry never
// changes its key. A lookup reads the slot of the position's home, which
// the merge loads a few vertices ahead, and an entry only when the slot's
// whole hash matches.
//
// Probe runs are bounded as in the cell table: a position that lands more
// than kExactProbeLimit slots past its home makes the table rehash with
// fresh words (and, when that is not enough, grow). Distinct positions have
// distinct keys, so fresh words spread them like any others.
#pragma once

#include <cstdint>
#include <cstring>

#include "key_hash.h"

/// A kept position and its vertex's index after compaction.
struct ExactEntry {
    float X, Y, Z;
    int32_t NewIndex;
};
static_assert(sizeof(ExactEntry) == 16, "four 32-bit fields, no padding");

/// A slot: the whole hash of its entry's position, and the entry, -1 in an
/// empty slot.
struct ExactSlot {
    uint32_t Hash;
    int32_t Entry;
};
static_assert(sizeof(ExactSlot) == 8, "two 32-bit fields, no padding");

/// Longest displacement a position may have before the table rehashes.
constexpr uint32_t kExactProbeLimit = 160;

struct ExactIndex {
    ExactEntry* Entries;  ///< in insertion order, which is ascending NewIndex
    int32_t EntryCount;
    int32_t EntryCapacity;
    int32_t EntryLimit;  ///< most entries the merge may need (the vertex count)
    ExactSlot* Slots;
    uint32_t Mask;      ///< slot count - 1 (a power of two)
    int32_t Shift;      ///< 32 - log2(slot count): a hash's top bits pick the home
    uint32_t MaxProbe;  ///< longest displacement of an occupied slot since the last rebuild
    KeyHash Hash;
    uint32_t Seed;     ///< state of the generator of the hash's words
    uint32_t Draws;    ///< times the words were drawn: a hash taken under other words is stale
    uint32_t Reseeds;  ///< rebuilds made for long probe runs
};

/// The key of a coordinate along one axis: its float32 bits, with -0 taken
/// as +0, so that equal coordinates have equal keys.
inline uint32_t ExactAxisKey(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return (bits << 1) == 0 ? 0u : bits;
}

/// The hash of position (x, y, z) under the index's current words.
inline uint32_t ExactIndexHash(const ExactIndex* index, float x, float y, float z) {
    return HashKeys(index->Hash, ExactAxisKey(x), ExactAxisKey(y), ExactAxisKey(z));
}

/// Prepares an empty index for up to vertex_count entries, its hash's words
/// drawn from seed. False when the storage cannot be allocated; the index is
/// then safe to destroy.
bool ExactIndexCreate(ExactIndex* index, int32_t vertex_count, uint32_t seed);

/// Releases the storage; safe on an index that failed to be created.
void ExactIndexDestroy(ExactIndex* index);

/// Loads the home slot of a position of this hash into the cache ahead of
/// its lookup. Always inlined: GCC takes a function that only prefetches
/// for one without effects and drops the call before it would inline it.
__attribute__((always_inline)) inline void ExactIndexPrefetch(const ExactIndex* index, uint32_t hash) {
    __builtin_prefetch(&index->Slots[hash >> index->Shift]);
}

/// The entry kept at the finite position (x, y, z), whose ExactIndexHash is
/// hash, or -1 when there is none. Looks at no more than MaxProbe + 1 slots.
inline int32_t ExactIndexFind(const ExactIndex* index, uint32_t hash, float x, float y, float z) {
    uint32_t slot = hash >> index->Shift;
    for (uint32_t probe = 0; probe <= index->MaxProbe; ++probe) {
        const ExactSlot& s = index->Slots[slot];
        if (s.Entry < 0) {
            return -1;
        }
        if (s.Hash == hash) {
            const ExactEntry& e = index->Entries[s.Entry];
            if (e.X == x && e.Y == y && e.Z == z) {
                return s.Entry;
            }
        }
        slot = (slot + 1) & index->Mask;
    }
    return -1;
}

/// Adds the finite position (x, y, z), which ExactIndexFind just found
/// absent under the same hash, for the vertex of index new_index after
/// compaction (higher than every one added before). Returns false when the
/// storage cannot grow; the index is unchanged then.
bool ExactIndexInsert(ExactIndex* index, uint32_t hash, int32_t new_index, float x, float y, float z);
