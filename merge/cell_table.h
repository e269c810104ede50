// The table of the search grid's occupied cells: open addressing with linear
// probing over whole keys, hashed with a seed of the merge's own. Internal to
// merge/.
//
// Probe runs are bounded by construction: a cell that lands more than
// kCellProbeLimit slots past its home makes the table rehash with a fresh
// seed (and, when that is not enough, grow), and a lookup gives up after the
// longest displacement present. Input cannot aim at the hash because it
// cannot know the seed; the seed changes where cells lie in the table, never
// an answer.
#pragma once

#include <cstdint>

/// A slot's Link when the slot is empty.
constexpr int32_t kEmptySlot = INT32_MIN;

/// Longest displacement a cell may have before the table rehashes.
constexpr uint32_t kCellProbeLimit = 160;

/// One slot: the whole key of a cell and what the grid keeps for it.
struct CellSlot {
    int32_t X, Y, Z;
    int32_t Link;  ///< kEmptySlot, or the grid's link of the cell
};
static_assert(sizeof(CellSlot) == 16, "four slots to a cache line");

struct CellTable {
    CellSlot* Slots;
    uint32_t Mask;      ///< slot count - 1 (a power of two)
    int32_t Shift;      ///< 32 - log2(slot count): a hash's top bits pick the home
    uint32_t Count;     ///< occupied slots
    uint32_t MaxProbe;  ///< longest displacement of an occupied slot since the last rebuild
    uint32_t Seed[3];
    uint32_t Reseeds;  ///< rebuilds made for long probe runs
};

/// An empty table of at least min_slots slots (rounded up to a power of two,
/// at least 4096), hashed with seed. False when it cannot be allocated; the
/// table is then safe to destroy.
bool CellTableCreate(CellTable* table, uint32_t min_slots, uint32_t seed);

/// Releases the slots; safe on a table that failed to be created.
void CellTableDestroy(CellTable* table);

/// The home slot of cell (x, y, z): the top bits of a seeded hash of the
/// whole key.
inline uint32_t CellTableHome(const CellTable* t, int32_t x, int32_t y, int32_t z) {
    uint32_t h = (uint32_t(x) ^ t->Seed[0]) * 0x9E3779B1u;
    h = (h ^ (uint32_t(y) + t->Seed[1])) * 0x85EBCA77u;
    h = (h ^ (uint32_t(z) ^ t->Seed[2])) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x27D4EB2Fu;
    h ^= h >> 13;
    return h >> t->Shift;
}

/// The Link of cell (x, y, z), or null when the cell is not in the table.
/// Looks at no more than MaxProbe + 1 slots.
inline const int32_t* CellTableFind(const CellTable* table, int32_t x, int32_t y, int32_t z) {
    uint32_t slot = CellTableHome(table, x, y, z);
    for (uint32_t probe = 0; probe <= table->MaxProbe; ++probe) {
        const CellSlot& s = table->Slots[slot];
        if (s.Link == kEmptySlot) {
            return nullptr;
        }
        if (s.X == x && s.Y == y && s.Z == z) {
            return &s.Link;
        }
        slot = (slot + 1) & table->Mask;
    }
    return nullptr;
}

/// Makes room for one more cell, so that the next CellTableAdd cannot fail:
/// keeps the table at most five eighths full. False when it cannot grow.
bool CellTableReserve(CellTable* table);

/// The Link of cell (x, y, z), added with Link -1 when it was not there.
/// Needs the room CellTableReserve made. May rebuild the table, which moves
/// every slot: a pointer from an earlier call is stale afterwards.
int32_t* CellTableAdd(CellTable* table, int32_t x, int32_t y, int32_t z);

/// Removes the cell whose Link link points at (from CellTableFind or
/// CellTableAdd), shifting later members of its probe run back so that
/// lookups need no tombstones. Other pointers into the table are stale
/// afterwards.
void CellTableErase(CellTable* table, const int32_t* link);

/// Loads the home slot of cell (x, y, z) into the cache ahead of a lookup.
inline void CellTablePrefetch(const CellTable* table, int32_t x, int32_t y, int32_t z) {
    __builtin_prefetch(&table->Slots[CellTableHome(table, x, y, z)]);
}
