// The table of the search grid's occupied cells: open addressing with linear
// probing over whole keys. Internal to merge/.
//
// The hash is the seeded multiply-fold of key_hash.h over the whole key, its
// top bits giving the home. The words are drawn for each merge from a seed a
// file cannot know, so no file can aim its keys at one home (keys solved against any
// fixed hash spread like any others), and it costs four multiplies a cell.
// Probe runs are bounded by construction: a cell that lands more than
// kCellProbeLimit slots past its home makes the table rehash with fresh
// words (and, when that is not enough, grow), and a lookup gives up after
// the longest displacement present. The words change where cells lie in
// the table, never an answer.
#pragma once

#include <cstdint>

#include "key_hash.h"

/// Longest displacement a cell may have before the table rehashes.
constexpr uint32_t kCellProbeLimit = 160;

/// One slot's key: the key of a cell packed into 64 bits. A cell whose
/// three keys each lie in -2^20 .. 2^20 - 1 (a mesh within about two million
/// cells of the origin) is packed whole, 21 bits an axis, with bit 63 clear;
/// any other has bit 63 set, a digest of its keys in the rest (bit 32 clear),
/// and its slot's link naming its record among the wide cells, which holds
/// the whole key. Either way two distinct cells never share a link. High is
/// all ones in an empty slot, which no key has. The links are an array of
/// their own beside the keys, so that the largest block of a huge table is
/// two thirds of it.
struct SlotKey {
    uint32_t Low, High;
};
static_assert(sizeof(SlotKey) == 8, "two 32-bit words");

/// The filter of occupied cells has four bits a slot, up to 2^kMostFilterBits
/// bits (256 KiB), so that it stays in cache where the slots do not.
constexpr uint32_t kMostFilterBits = 21;

/// SlotKey::High of an empty slot.
constexpr uint32_t kEmptyHigh = 0xFFFFFFFFu;

/// A cell whose keys do not pack: its whole key and the grid's link.
struct WideCell {
    int32_t X, Y, Z;
    int32_t Link;
};
static_assert(sizeof(WideCell) == 16, "four 32-bit words");

struct CellTable {
    SlotKey* Keys;
    int32_t* Links;     ///< the grid's link of a packed cell, or the number of a wide cell
    uint32_t Mask;      ///< slot count - 1 (a power of two)
    int32_t Shift;      ///< 32 - log2(slot count): a hash's top bits pick the home
    uint32_t Count;     ///< occupied slots
    uint32_t MaxProbe;  ///< longest displacement of an occupied slot since the last rebuild
    uint32_t Seed;      ///< state of the generator of the hash's words
    uint32_t Reseeds;   ///< rebuilds made for long probe runs
    uint32_t Moves;     ///< times the slots or the wide cells moved in memory (an erase shifts slots)
    WideCell* Wide;     ///< records of the wide cells (those of erased cells stay unused)
    int32_t WideCount;
    int32_t WideCapacity;
    KeyHash Hash;          ///< the words of the hash, drawn from Seed
    /// A bit for each value of a hash's top 32 - FilterShift bits, set for
    /// the hash of every cell placed since the table was last rebuilt (an
    /// erased cell may leave its bit set): a clear bit says the cell is
    /// absent without reading a slot.
    uint32_t* Filter;
    uint32_t FilterShift;
};

/// Whether cell (x, y, z) packs into a slot's 64 bits.
inline bool CellTablePacks(int32_t x, int32_t y, int32_t z) {
    constexpr uint32_t kHalf = 1u << 20;
    return ((uint32_t(x) + kHalf) | (uint32_t(y) + kHalf) | (uint32_t(z) + kHalf)) < 2 * kHalf;
}

/// The 64-bit key of cell (x, y, z) in a slot: whole when it packs, a digest
/// with bit 63 set when not.
inline void CellTableSlotKey(int32_t x, int32_t y, int32_t z, uint32_t* low, uint32_t* high) {
    constexpr uint32_t kHalf = 1u << 20;
    if (CellTablePacks(x, y, z)) {
        const uint32_t a = uint32_t(x) + kHalf, b = uint32_t(y) + kHalf, c = uint32_t(z) + kHalf;
        *low = a | (b << 21);
        *high = (b >> 11) | (c << 10);
        return;
    }
    *low = uint32_t(x) ^ (uint32_t(y) << 7) ^ (uint32_t(y) >> 25);
    *high = ((uint32_t(z) ^ (uint32_t(y) >> 9)) & ~1u) | 0x80000000u;
}

/// An empty table of at least min_slots slots (rounded up to a power of two,
/// at least 4096), its hash's words drawn from seed. False when it cannot be allocated; the
/// table is then safe to destroy.
bool CellTableCreate(CellTable* table, uint32_t min_slots, uint32_t seed);

/// Releases the slots; safe on a table that failed to be created.
void CellTableDestroy(CellTable* table);

/// The seeded hash of cell (x, y, z) (key_hash.h), whose top bits are its
/// home slot.
inline uint32_t CellTableHash(const CellTable* t, int32_t x, int32_t y, int32_t z) {
    return HashKeys(t->Hash, uint32_t(x), uint32_t(y), uint32_t(z));
}

/// The home slot of cell (x, y, z).
inline uint32_t CellTableHome(const CellTable* t, int32_t x, int32_t y, int32_t z) {
    return CellTableHash(t, x, y, z) >> t->Shift;
}

/// Whether a cell of this CellTableHash may be in the table: false only
/// when it is not.
inline bool CellTableMayHold(const CellTable* t, uint32_t hash) {
    const uint32_t bit = hash >> t->FilterShift;
    return ((t->Filter[bit >> 5] >> (bit & 31u)) & 1u) != 0;
}

/// CellTableFind for a cell whose home slot is already known.
inline const int32_t* CellTableFindFrom(const CellTable* table, int32_t x, int32_t y, int32_t z, uint32_t home) {
    uint32_t low, high;
    CellTableSlotKey(x, y, z, &low, &high);
    uint32_t slot = home;
    for (uint32_t probe = 0; probe <= table->MaxProbe; ++probe) {
        const SlotKey& k = table->Keys[slot];
        if (k.High == kEmptyHigh) {
            return nullptr;
        }
        if (k.Low == low && k.High == high) {
            if (int32_t(high) >= 0) {
                return &table->Links[slot];
            }
            const WideCell& w = table->Wide[table->Links[slot]];
            if (w.X == x && w.Y == y && w.Z == z) {
                return &w.Link;
            }
        }
        slot = (slot + 1) & table->Mask;
    }
    return nullptr;
}

/// The Link of cell (x, y, z), or null when the cell is not in the table.
/// Looks at no more than MaxProbe + 1 slots.
inline const int32_t* CellTableFind(const CellTable* table, int32_t x, int32_t y, int32_t z) {
    return CellTableFindFrom(table, x, y, z, CellTableHome(table, x, y, z));
}

/// Makes room for cell (x, y, z), so that the next CellTableAdd of it cannot
/// fail: keeps the table at most five eighths full, and room for a wide cell
/// when it does not pack. May move the slots and the wide cells (Moves then
/// counts it), which makes every pointer into the table stale. False when it
/// cannot grow.
bool CellTableReserve(CellTable* table, int32_t x, int32_t y, int32_t z);

/// The Link of cell (x, y, z), added with Link -1 when it was not there.
/// Needs the room CellTableReserve made. May rebuild the table, which moves
/// every slot: a pointer from an earlier call is stale afterwards.
int32_t* CellTableAdd(CellTable* table, int32_t x, int32_t y, int32_t z);

/// CellTableAdd of a cell known not to be in the table (a lookup found it
/// absent and the table has not changed since).
int32_t* CellTableAddAbsent(CellTable* table, int32_t x, int32_t y, int32_t z);

/// Removes the cell whose Link link points at (from CellTableFind or
/// CellTableAdd), shifting later members of its probe run back so that
/// lookups need no tombstones. Other pointers into the table are stale
/// afterwards.
void CellTableErase(CellTable* table, const int32_t* link);

/// Whether slot holds a cell.
inline bool CellTableOccupied(const CellTable* table, uint32_t slot) {
    return table->Keys[slot].High != kEmptyHigh;
}

/// The link of the cell in slot, which must be occupied: beside its key, or
/// in its wide cell.
inline int32_t* CellTableLinkAt(CellTable* table, uint32_t slot) {
    return int32_t(table->Keys[slot].High) >= 0 ? &table->Links[slot] : &table->Wide[table->Links[slot]].Link;
}

/// Loads a home slot into the cache ahead of a lookup. Always inlined: GCC
/// takes a function that only prefetches for one without effects and drops
/// the call before it would inline it.
__attribute__((always_inline)) inline void CellTablePrefetch(const CellTable* table, uint32_t slot) {
    __builtin_prefetch(&table->Keys[slot]);
    __builtin_prefetch(&table->Links[slot]);
}
