#include "cell_table.h"

#include <cstddef>

#include "merge_allocator.h"

namespace {

constexpr uint32_t kInitialSlots = 1u << 12;
// Fresh seeds tried at one size before the table grows instead.
constexpr uint32_t kReseedsPerSize = 3;

// A seed step of splitmix32's kind: each rebuild hashes differently.
uint32_t NextSeed(uint32_t* state) {
    uint32_t z = (*state += 0x9E3779B9u);
    z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
    z = (z ^ (z >> 13)) * 0xC2B2AE35u;
    return z ^ (z >> 16);
}

void SetSeed(CellTable* t, uint32_t seed) {
    uint32_t state = seed;
    t->Seed[0] = NextSeed(&state);
    t->Seed[1] = NextSeed(&state);
    t->Seed[2] = NextSeed(&state) | 1u;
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

// Moves every cell into a new table of slots slots hashed with seed. False,
// leaving the table as it was, when the slots cannot be allocated.
bool Rebuild(CellTable* t, uint32_t slots, uint32_t seed) {
    CellSlot* fresh = AllocateSlots(slots);
    if (fresh == nullptr) {
        return false;
    }
    CellSlot* old = t->Slots;
    const uint32_t old_count = t->Mask + 1;
    UseSlots(t, fresh, slots);
    SetSeed(t, seed);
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
    while (t->MaxProbe > kCellProbeLimit) {
        uint32_t slots = t->Mask + 1;
        if (++tries > kReseedsPerSize) {
            if (slots >= 0x80000000u) {
                return;
            }
            slots *= 2;
            tries = 0;
        }
        ++t->Reseeds;
        if (!Rebuild(t, slots, t->Seed[0] ^ (t->Seed[1] * 31u) ^ t->Reseeds)) {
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
    SetSeed(table, seed);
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
    return Rebuild(table, slots * 2, table->Seed[0] + table->Seed[2]);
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
