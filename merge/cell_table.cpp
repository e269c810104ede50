#include "cell_table.h"

#include <cstddef>
#include <cstring>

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

// The whole key of the cell in an occupied slot.
void KeyOf(const CellTable* t, const CellSlot& s, int32_t* x, int32_t* y, int32_t* z) {
    constexpr uint32_t kHalf = 1u << 20;
    constexpr uint32_t kBits = (1u << 21) - 1;
    if (int32_t(s.High) < 0) {
        const WideCell& w = t->Wide[s.Link];
        *x = w.X;
        *y = w.Y;
        *z = w.Z;
        return;
    }
    *x = int32_t((s.Low & kBits) - kHalf);
    *y = int32_t((((s.Low >> 21) | (s.High << 11)) & kBits) - kHalf);
    *z = int32_t(((s.High >> 10) & kBits) - kHalf);
}

// Puts a cell known to be absent into the table; returns its slot and keeps
// MaxProbe up to date.
uint32_t Place(CellTable* t, const CellSlot& cell) {
    int32_t x, y, z;
    KeyOf(t, cell, &x, &y, &z);
    uint32_t slot = CellTableHome(t, x, y, z);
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
    ++t->Moves;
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
    table->Moves = 0;
    table->Wide = nullptr;
    table->WideCount = 0;
    table->WideCapacity = 0;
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
    MergeRelease(table->Wide);
    table->Slots = nullptr;
    table->Wide = nullptr;
    table->Count = 0;
}

bool CellTableReserve(CellTable* table, int32_t x, int32_t y, int32_t z) {
    if (!CellTablePacks(x, y, z) && table->WideCount == table->WideCapacity) {
        const int64_t grown = table->WideCapacity < 16 ? 16 : int64_t(table->WideCapacity) * 2;
        if (grown > INT32_MAX) {
            return false;
        }
        auto* wide = static_cast<WideCell*>(MergeAllocateArray(size_t(grown), sizeof(WideCell)));
        if (wide == nullptr) {
            return false;
        }
        if (table->WideCount > 0) {
            std::memcpy(wide, table->Wide, sizeof(WideCell) * size_t(table->WideCount));
        }
        MergeRelease(table->Wide);
        table->Wide = wide;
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
    CellSlot cell;
    CellTableSlotKey(x, y, z, &cell.Low, &cell.High);
    cell.Link = -1;
    if (int32_t(cell.High) < 0) {
        cell.Link = table->WideCount++;
        table->Wide[cell.Link] = WideCell{x, y, z, -1};
    }
    const uint32_t slot = Place(table, cell);
    ++table->Count;
    if (table->MaxProbe <= kCellProbeLimit) {
        return CellTableLinkAt(table, slot);
    }
    ShortenProbes(table);
    return const_cast<int32_t*>(CellTableFind(table, x, y, z));
}

void CellTableErase(CellTable* table, const int32_t* link) {
    const uint32_t mask = table->Mask;
    CellSlot* const slots = table->Slots;
    uint32_t hole;
    const char* at = reinterpret_cast<const char*>(link);
    const char* wide = reinterpret_cast<const char*>(table->Wide);
    if (table->Wide != nullptr && at >= wide && at < wide + sizeof(WideCell) * size_t(table->WideCount)) {
        // A wide cell: its slot is the one that names it.
        const WideCell& w = table->Wide[size_t(at - wide) / sizeof(WideCell)];
        const int32_t index = int32_t(&w - table->Wide);
        hole = CellTableHome(table, w.X, w.Y, w.Z);
        while (!(int32_t(slots[hole].High) < 0 && slots[hole].Link == index)) {
            hole = (hole + 1) & mask;
        }
    } else {
        hole = uint32_t(size_t(at - reinterpret_cast<const char*>(slots)) / sizeof(CellSlot));
    }
    uint32_t next = (hole + 1) & mask;
    while (slots[next].Link != kEmptySlot) {
        int32_t x, y, z;
        KeyOf(table, slots[next], &x, &y, &z);
        const uint32_t home = CellTableHome(table, x, y, z);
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
