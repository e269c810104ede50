#include "cell_table.h"

#include <cstddef>

#include "merge_allocator.h"

namespace {

constexpr uint32_t kInitialSlots = 1u << 12;
// Fresh tables tried at one size before the table grows instead, and the
// most rebuilds for long runs in one merge.
constexpr uint32_t kReseedsPerSize = 3;
constexpr uint32_t kMostReseeds = 12;

// A seed step of splitmix32's kind: each rebuild hashes differently.
uint32_t NextSeed(uint32_t* state) {
    uint32_t z = (*state += 0x9E3779B9u);
    z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
    z = (z ^ (z >> 13)) * 0xC2B2AE35u;
    return z ^ (z >> 16);
}

// Draws fresh tables of the hash from the table's generator.
void DrawTables(CellTable* t) {
    for (auto& table : t->Mix) {
        for (uint32_t& word : table) {
            word = NextSeed(&t->Seed);
        }
    }
}

CellSlot* AllocateSlots(uint32_t slots) {
    auto* s = static_cast<CellSlot*>(MergeAllocateArray(slots, sizeof(CellSlot)));
    if (s != nullptr) {
        for (uint32_t k = 0; k < slots; ++k) {
            s[k].Link = kEmptySlot;
        }
    }
    return s;
}

void UseSlots(CellTable* t, CellSlot* slots, uint32_t count) {
    int32_t shift = 32;
    for (uint32_t s = count; s > 1; s >>= 1) {
        --shift;
    }
    t->Slots = slots;
    t->Mask = count - 1;
    t->Shift = shift;
    t->MaxProbe = 0;
}

// Puts a cell known to be absent into the table; returns its slot and keeps
// MaxProbe up to date.
uint32_t Place(CellTable* t, const CellSlot& cell) {
    uint32_t slot = CellTableHome(t, cell.X, cell.Y, cell.Z);
    uint32_t probe = 0;
    while (t->Slots[slot].Link != kEmptySlot) {
        slot = (slot + 1) & t->Mask;
        ++probe;
    }
    t->Slots[slot] = cell;
    if (probe > t->MaxProbe) {
        t->MaxProbe = probe;
    }
    return slot;
}

// Moves every cell into a new table of slots slots, with fresh tables of the
// hash when redraw is set. False, leaving the table as it was, when the
// slots cannot be allocated.
bool Rebuild(CellTable* t, uint32_t slots, bool redraw) {
    CellSlot* fresh = AllocateSlots(slots);
    if (fresh == nullptr) {
        return false;
    }
    CellSlot* old = t->Slots;
    const uint32_t old_count = t->Mask + 1;
    UseSlots(t, fresh, slots);
    if (redraw) {
        DrawTables(t);
    }
    for (uint32_t s = 0; s < old_count; ++s) {
        if (old[s].Link != kEmptySlot) {
            Place(t, old[s]);
        }
    }
    MergeRelease(old);
    return true;
}

// After a cell landed too far from its home: rehash with fresh seeds, then
// at twice the size, until every displacement is within the limit. A table
// that cannot be had keeps the long run, which costs time, not answers.
void ShortenProbes(CellTable* t) {
    uint32_t tries = 0;
    // Rebuilds for long runs are rare events (the expected run is a
    // constant); a cap on them keeps even a run of bad luck from costing
    // more than a few passes over the table in all.
    while (t->MaxProbe > kCellProbeLimit && t->Reseeds < kMostReseeds) {
        uint32_t slots = t->Mask + 1;
        if (++tries > kReseedsPerSize) {
            if (slots >= 0x80000000u) {
                return;
            }
            slots *= 2;
            tries = 0;
        }
        ++t->Reseeds;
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
    table->Slots = nullptr;
    table->Count = 0;
    table->Reseeds = 0;
    CellSlot* s = AllocateSlots(slots);
    if (s == nullptr) {
        return false;
    }
    UseSlots(table, s, slots);
    table->Seed = seed;
    DrawTables(table);
    return true;
}

void CellTableDestroy(CellTable* table) {
    MergeRelease(table->Slots);
    table->Slots = nullptr;
    table->Count = 0;
}

bool CellTableReserve(CellTable* table) {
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
    const uint32_t slot = Place(table, CellSlot{x, y, z, -1});
    ++table->Count;
    if (table->MaxProbe <= kCellProbeLimit) {
        return &table->Slots[slot].Link;
    }
    ShortenProbes(table);
    return const_cast<int32_t*>(CellTableFind(table, x, y, z));
}

void CellTableErase(CellTable* table, const int32_t* link) {
    const uint32_t mask = table->Mask;
    CellSlot* const slots = table->Slots;
    uint32_t hole = uint32_t(size_t(reinterpret_cast<const char*>(link) - reinterpret_cast<const char*>(slots)) /
                             sizeof(CellSlot));
    uint32_t next = (hole + 1) & mask;
    while (slots[next].Link != kEmptySlot) {
        const uint32_t home = CellTableHome(table, slots[next].X, slots[next].Y, slots[next].Z);
        // Move next into the hole unless its home lies cyclically in (hole, next].
        const bool stays = ((next - home) & mask) < ((next - hole) & mask);
        if (!stays) {
            slots[hole] = slots[next];
            hole = next;
        }
        next = (next + 1) & mask;
    }
    slots[hole].Link = kEmptySlot;
    --table->Count;
}
