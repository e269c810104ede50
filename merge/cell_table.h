// The table of the search grid's occupied cells: open addressing with linear
// probing over whole keys. Internal to merge/.
//
// The hash is simple tabulation: one random word for each byte of the key
// and its place, XORed together, with tables drawn for each merge from a
// seed a file cannot know. Whatever the keys (lattices, strides that share
// their low bits, keys solved against any fixed hash), the expected probe
// run of linear probing with it is a constant. On top of that, probe runs
// are bounded by construction: a cell that lands more than kCellProbeLimit
// slots past its home makes the table rehash with fresh tables (and, when
// that is not enough, grow), and a lookup gives up after the longest
// displacement present. The tables change where cells lie in the table,
// never an answer.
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
    uint32_t Seed;      ///< state of the generator of the tables
    uint32_t Reseeds;   ///< rebuilds made for long probe runs
    uint32_t Mix[12][256];  ///< a random word for each byte of a key (x, y, z, low byte first)
};

/// An empty table of at least min_slots slots (rounded up to a power of two,
/// at least 4096), hashed with seed. False when it cannot be allocated; the
/// table is then safe to destroy.
bool CellTableCreate(CellTable* table, uint32_t min_slots, uint32_t seed);

/// Releases the slots; safe on a table that failed to be created.
void CellTableDestroy(CellTable* table);

/// The home slot of cell (x, y, z): the top bits of the tabulation hash of
/// the whole key.
inline uint32_t CellTableHome(const CellTable* t, int32_t x, int32_t y, int32_t z) {
    const uint32_t a = uint32_t(x), b = uint32_t(y), c = uint32_t(z);
    const uint32_t h = t->Mix[0][a & 255u] ^ t->Mix[1][(a >> 8) & 255u] ^ t->Mix[2][(a >> 16) & 255u] ^
                       t->Mix[3][a >> 24] ^ t->Mix[4][b & 255u] ^ t->Mix[5][(b >> 8) & 255u] ^
                       t->Mix[6][(b >> 16) & 255u] ^ t->Mix[7][b >> 24] ^ t->Mix[8][c & 255u] ^
                       t->Mix[9][(c >> 8) & 255u] ^ t->Mix[10][(c >> 16) & 255u] ^ t->Mix[11][c >> 24];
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
