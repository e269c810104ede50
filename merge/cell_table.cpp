#include "cell_table.h"

#include <cstddef>

#include "merge_allocator.h"

namespace {

constexpr uint32_t kInitialSlots = 1u << 12;

// count empty slots in two blocks, keys and links; false, allocating
// nothing, when either cannot be had.
bool AllocateSlots(uint32_t count, SlotKey** keys, int32_t** links) {
    *keys = static_cast<SlotKey*>(MergeAllocateArray(count, sizeof(SlotKey)));
    *links = static_cast<int32_t*>(MergeAllocateArray(count, sizeof(int32_t)));
    if (*keys == nullptr || *links == nullptr) {
        MergeRelease(*keys);
        MergeRelease(*links);
        return false;
    }
    for (uint32_t k = 0; k < count; ++k) {
        (*keys)[k].High = kEmptyHigh;
    }
    return true;
}

// The bits of the filter of a table of count slots (a power of two, at
// least kInitialSlots).
uint32_t FilterBits(uint32_t count) {
    uint32_t bits = 0;
    while (bits < kMostFilterBits && (1u << bits) < count * 4u) {
        ++bits;
    }
    return bits;
}

// Gives the table an empty filter for count slots: its own when that has
// the size, else a new one. False, changing nothing, when a new one cannot
// be had.
bool ClearFilter(CellTable* t, uint32_t count) {
    const uint32_t bits = FilterBits(count);
    const uint32_t words = (1u << bits) / 32;
    if (t->Filter == nullptr || t->FilterShift != 32 - bits) {
        auto* filter = static_cast<uint32_t*>(MergeAllocateArray(words, sizeof(uint32_t)));
        if (filter == nullptr) {
            return false;
        }
        MergeRelease(t->Filter);
        t->Filter = filter;
        t->FilterShift = 32 - bits;
    }
    for (uint32_t w = 0; w < words; ++w) {
        t->Filter[w] = 0;
    }
    return true;
}

void UseSlots(CellTable* t, SlotKey* keys, int32_t* links, uint32_t count) {
    int32_t shift = 32;
    for (uint32_t s = count; s > 1; s >>= 1) {
        --shift;
    }
    t->Keys = keys;
    t->Links = links;
    t->Mask = count - 1;
    t->Shift = shift;
    t->MaxProbe = 0;
}

// The whole key of the cell whose slot holds key and link.
void KeyOf(const CellTable* t, const SlotKey& key, int32_t link, int32_t* x, int32_t* y, int32_t* z) {
    constexpr uint32_t kHalf = 1u << 20;
    constexpr uint32_t kBits = (1u << 21) - 1;
    if (int32_t(key.High) < 0 && t->Wide != nullptr) {
        const WideCell& w = t->Wide[link];
        *x = w.X;
        *y = w.Y;
        *z = w.Z;
        return;
    }
    *x = int32_t((key.Low & kBits) - kHalf);
    *y = int32_t((((key.Low >> 21) | (key.High << 11)) & kBits) - kHalf);
    *z = int32_t(((key.High >> 10) & kBits) - kHalf);
}

// Puts a cell known to be absent, whose CellTableHash is hash, into the
// table; returns its slot and keeps MaxProbe and the filter up to date.
uint32_t PlaceHashed(CellTable* t, const SlotKey& key, int32_t link, uint32_t hash) {
    const uint32_t bit = hash >> t->FilterShift;
    t->Filter[bit >> 5] |= 1u << (bit & 31u);
    uint32_t slot = hash >> t->Shift;
    uint32_t probe = 0;
    while (t->Keys[slot].High != kEmptyHigh) {
        slot = (slot + 1) & t->Mask;
        ++probe;
    }
    t->Keys[slot] = key;
    // Links is allocated with Keys; the analyzer cannot follow that.
    t->Links[slot] = link;  // NOLINT(clang-analyzer-core.NullDereference)
    if (probe > t->MaxProbe) {
        t->MaxProbe = probe;
    }
    return slot;
}

uint32_t Place(CellTable* t, const SlotKey& key, int32_t link) {
    int32_t x, y, z;
    KeyOf(t, key, link, &x, &y, &z);
    return PlaceHashed(t, key, link, CellTableHash(t, x, y, z));
}

// Moves every cell into a new table of slots slots, with fresh words of the
// hash when redraw is set. False, leaving the table as it was, when the
// slots cannot be allocated.
bool Rebuild(CellTable* t, uint32_t slots, bool redraw) {
    SlotKey* keys = nullptr;
    int32_t* links = nullptr;
    if (!AllocateSlots(slots, &keys, &links)) {
        return false;
    }
    if (!ClearFilter(t, slots)) {
        MergeRelease(keys);
        MergeRelease(links);
        return false;
    }
    SlotKey* const old_keys = t->Keys;
    int32_t* const old_links = t->Links;
    const uint32_t old_count = t->Mask + 1;
    UseSlots(t, keys, links, slots);
    if (redraw) {
        DrawKeyHash(&t->Hash, &t->Seed);
    }
    for (uint32_t s = 0; s < old_count; ++s) {
        if (old_keys[s].High != kEmptyHigh) {
            Place(t, old_keys[s], old_links[s]);
        }
    }
    MergeRelease(old_keys);
    MergeRelease(old_links);
    ++t->Moves;
    return true;
}

// After a cell landed too far from its home: rehash with fresh words, then
// at twice the size (NextReseed), until every displacement is within the
// limit. A table that cannot be had keeps the long run, which costs time,
// not answers.
void ShortenProbes(CellTable* t) {
    uint32_t tries = 0;
    uint32_t slots = t->Mask + 1;
    while (t->MaxProbe > kCellProbeLimit && NextReseed(&tries, &t->Reseeds, &slots)) {
        if (!Rebuild(t, slots, true)) {
            return;
        }
    }
}

}  // namespace

bool CellTableCreate(CellTable* table, uint32_t min_slots, uint32_t seed) {
    uint32_t slots = kInitialSlots;
    while (slots < min_slots && slots < 0x80000000u) {
        slots *= 2;
    }
    table->Keys = nullptr;
    table->Links = nullptr;
    table->Count = 0;
    table->Reseeds = 0;
    table->Moves = 0;
    table->Wide = nullptr;
    table->WideCount = 0;
    table->WideCapacity = 0;
    table->Filter = nullptr;
    SlotKey* keys = nullptr;
    int32_t* links = nullptr;
    if (!AllocateSlots(slots, &keys, &links)) {
        return false;
    }
    UseSlots(table, keys, links, slots);
    table->Seed = seed;
    DrawKeyHash(&table->Hash, &table->Seed);
    return ClearFilter(table, slots);
}

void CellTableDestroy(CellTable* table) {
    MergeRelease(table->Keys);
    MergeRelease(table->Links);
    MergeRelease(table->Wide);
    MergeRelease(table->Filter);
    table->Filter = nullptr;
    table->Keys = nullptr;
    table->Links = nullptr;
    table->Wide = nullptr;
    table->Count = 0;
}

bool CellTableReserve(CellTable* table, int32_t x, int32_t y, int32_t z) {
    if (!CellTablePacks(x, y, z) && table->WideCount == table->WideCapacity) {
        const int64_t grown = table->WideCapacity < 16 ? 16 : int64_t(table->WideCapacity) * 2;
        if (grown > INT32_MAX) {
            return false;
        }
        if (!MergeGrow(&table->Wide, size_t(table->WideCount), size_t(grown))) {
            return false;
        }
        table->WideCapacity = int32_t(grown);
        ++table->Moves;
    }
    const uint32_t slots = table->Mask + 1;
    if (uint64_t(table->Count + 1) * 8 <= uint64_t(slots) * 5) {
        return true;
    }
    if (slots >= 0x80000000u) {
        return false;
    }
    return Rebuild(table, slots * 2, false);
}

int32_t* CellTableAdd(CellTable* table, int32_t x, int32_t y, int32_t z) {
    int32_t* found = const_cast<int32_t*>(CellTableFind(table, x, y, z));
    if (found != nullptr) {
        return found;
    }
    return CellTableAddAbsent(table, x, y, z);
}

int32_t* CellTableAddAbsent(CellTable* table, int32_t x, int32_t y, int32_t z) {
    SlotKey key;
    CellTableSlotKey(x, y, z, &key.Low, &key.High);
    int32_t link = -1;
    if (int32_t(key.High) < 0) {
        link = table->WideCount++;
        table->Wide[link] = WideCell{x, y, z, -1};
    }
    const uint32_t slot = PlaceHashed(table, key, link, CellTableHash(table, x, y, z));
    ++table->Count;
    if (table->MaxProbe <= kCellProbeLimit) {
        return CellTableLinkAt(table, slot);
    }
    ShortenProbes(table);
    return const_cast<int32_t*>(CellTableFind(table, x, y, z));
}

void CellTableErase(CellTable* table, const int32_t* link) {
    const uint32_t mask = table->Mask;
    SlotKey* const keys = table->Keys;
    int32_t* const links = table->Links;
    uint32_t hole;
    const char* at = reinterpret_cast<const char*>(link);
    const char* wide = reinterpret_cast<const char*>(table->Wide);
    if (table->Wide != nullptr && at >= wide && at < wide + sizeof(WideCell) * size_t(table->WideCount)) {
        // A wide cell: its slot is the one that names it.
        const int32_t index = int32_t(size_t(at - wide) / sizeof(WideCell));
        const WideCell& w = table->Wide[index];
        hole = CellTableHome(table, w.X, w.Y, w.Z);
        while (!(int32_t(keys[hole].High) < 0 && links[hole] == index)) {
            hole = (hole + 1) & mask;
        }
    } else {
        hole = uint32_t(link - links);
    }
    uint32_t next = (hole + 1) & mask;
    while (keys[next].High != kEmptyHigh) {
        int32_t x, y, z;
        KeyOf(table, keys[next], links[next], &x, &y, &z);
        const uint32_t home = CellTableHome(table, x, y, z);
        // Move next into the hole unless its home lies cyclically in (hole, next].
        const bool stays = ((next - home) & mask) < ((next - hole) & mask);
        if (!stays) {
            keys[hole] = keys[next];
            links[hole] = links[next];
            hole = next;
        }
        next = (next + 1) & mask;
    }
    keys[hole].High = kEmptyHigh;
    --table->Count;
    ++table->Moves;
}
