#include "exact_index.h"

#include <cstddef>

#include "merge_allocator.h"

namespace {

constexpr uint32_t kInitialSlots = 1u << 12;
constexpr int32_t kInitialEntries = 4096;

// count empty slots, or null when they cannot be had.
ExactSlot* AllocateSlots(uint32_t count) {
    auto* slots = static_cast<ExactSlot*>(MergeAllocateArray(count, sizeof(ExactSlot)));
    if (slots != nullptr) {
        for (uint32_t k = 0; k < count; ++k) {
            slots[k] = ExactSlot{0, -1};
        }
    }
    return slots;
}

void UseSlots(ExactIndex* index, ExactSlot* slots, uint32_t count) {
    int32_t shift = 32;
    for (uint32_t s = count; s > 1; s >>= 1) {
        --shift;
    }
    index->Slots = slots;
    index->Mask = count - 1;
    index->Shift = shift;
    index->MaxProbe = 0;
}

// Puts entry, whose hash is hash, into the first free slot from its home;
// keeps MaxProbe up to date.
void Place(ExactIndex* index, uint32_t hash, int32_t entry) {
    uint32_t slot = hash >> index->Shift;
    uint32_t probe = 0;
    while (index->Slots[slot].Entry >= 0) {
        slot = (slot + 1) & index->Mask;
        ++probe;
    }
    index->Slots[slot] = ExactSlot{hash, entry};
    if (probe > index->MaxProbe) {
        index->MaxProbe = probe;
    }
}

// Moves every entry into a new table of count slots, hashed with fresh
// words when redraw is set. False, leaving the index as it was, when the
// slots cannot be allocated.
bool Rebuild(ExactIndex* index, uint32_t count, bool redraw) {
    ExactSlot* slots = AllocateSlots(count);
    if (slots == nullptr) {
        return false;
    }
    ExactSlot* const old_slots = index->Slots;
    const uint32_t old_count = index->Mask + 1;
    UseSlots(index, slots, count);
    if (redraw) {
        DrawKeyHash(&index->Hash, &index->Seed);
        ++index->Draws;
        for (int32_t e = 0; e < index->EntryCount; ++e) {
            const ExactEntry& entry = index->Entries[e];
            Place(index, ExactIndexHash(index, entry.X, entry.Y, entry.Z), e);
        }
    } else {
        for (uint32_t s = 0; s < old_count; ++s) {
            if (old_slots[s].Entry >= 0) {
                Place(index, old_slots[s].Hash, old_slots[s].Entry);
            }
        }
    }
    MergeRelease(old_slots);
    return true;
}

// After a position landed too far from its home: rehash with fresh words,
// then at twice the size (NextReseed), until every displacement is within
// the limit.
void ShortenProbes(ExactIndex* index) {
    uint32_t tries = 0;
    uint32_t count = index->Mask + 1;
    while (index->MaxProbe > kExactProbeLimit && NextReseed(&tries, &index->Reseeds, &count)) {
        if (!Rebuild(index, count, true)) {
            return;
        }
    }
}

}  // namespace

bool ExactIndexCreate(ExactIndex* index, int32_t vertex_count, uint32_t seed) {
    *index = ExactIndex{};
    index->EntryLimit = vertex_count;
    index->Seed = seed;
    DrawKeyHash(&index->Hash, &index->Seed);
    // A welded soup keeps about one vertex in six: slots for four vertices in
    // fifteen hold those within five eighths, so its table never grows, and
    // entries for one in five; both grow only for other meshes.
    uint32_t count = kInitialSlots;
    while (uint64_t(count) * 15 < uint64_t(vertex_count) * 4) {
        count *= 2;
    }
    ExactSlot* slots = AllocateSlots(count);
    if (slots == nullptr) {
        return false;
    }
    UseSlots(index, slots, count);
    const int32_t entries = vertex_count / 5 > kInitialEntries ? vertex_count / 5 : kInitialEntries;
    index->EntryCapacity = entries < vertex_count ? entries : vertex_count;
    if (index->EntryCapacity > 0) {
        index->Entries = static_cast<ExactEntry*>(MergeAllocateArray(size_t(index->EntryCapacity), sizeof(ExactEntry)));
        if (index->Entries == nullptr) {
            index->EntryCapacity = 0;
            return false;
        }
    }
    return true;
}

void ExactIndexDestroy(ExactIndex* index) {
    MergeRelease(index->Entries);
    MergeRelease(index->Slots);
    index->Entries = nullptr;
    index->Slots = nullptr;
    index->EntryCount = 0;
    index->EntryCapacity = 0;
}

bool ExactIndexInsert(ExactIndex* index, uint32_t hash, int32_t new_index, float x, float y, float z) {
    if (index->EntryCount == index->EntryCapacity) {
        const int64_t grown = int64_t(index->EntryCapacity) * 2;
        const int64_t capacity = grown < index->EntryLimit ? grown : index->EntryLimit;
        if (capacity <= index->EntryCapacity ||
            !MergeGrow(&index->Entries, size_t(index->EntryCount), size_t(capacity))) {
            return false;
        }
        index->EntryCapacity = int32_t(capacity);
    }
    const uint32_t count = index->Mask + 1;
    if (uint64_t(index->EntryCount + 1) * 8 > uint64_t(count) * 5) {
        // Grown without fresh words, the hash in hand still holds.
        if (count >= 0x80000000u || !Rebuild(index, count * 2, false)) {
            return false;
        }
    }
    const int32_t entry = index->EntryCount++;
    index->Entries[entry] = ExactEntry{x, y, z, new_index};
    Place(index, hash, entry);
    if (index->MaxProbe > kExactProbeLimit) {
        ShortenProbes(index);
    }
    return true;
}
