#include "point_grid.h"

#include <cfloat>
#include <cstring>

#include "merge_allocator.h"

namespace {

// Along each axis, coordinates whose cell number is below this in magnitude
// are keyed by the cell number; beyond it, float32 values lie at least half a
// cell apart, and each value (its rank among the float32 values) is a key.
constexpr double kNearCells = 16777216.0;  // 2^24
constexpr int32_t kNearKeys = 1 << 24;
constexpr int32_t kInfinityBits = 0x7F800000;

// Widening of the reach used to pick cells. The distance test works on axis
// differences and bounds computed in double precision, which differ from the
// exact ones by far less than this.
constexpr double kReachSlack = 1.0 / 1048576.0;  // 2^-20
// Relative band around the squared reach inside which the square root is
// taken: far wider than the rounding of the squares and of the root.
constexpr double kSquareSlack = 1.0 / 1099511627776.0;  // 2^-40
// Narrowest cell width, which keeps every key inside 32 bits; only a reach of
// about 0 comes near it.
constexpr double kMinCellWidth = 7.8886090522101181e-31;  // 2^-100

// Cells start this many query radii wide: a query of a surface mesh then
// touches one cell most of the time. They halve while queries keep testing
// many entries, down to the narrowest width, which suits points that fill a
// volume at about the reach from one another.
constexpr double kWidestCells = 20.0;
constexpr double kNarrowestCells = 2.5;
constexpr uint32_t kWindowQueries = 1024;
constexpr uint32_t kMaxTestsPerQuery = 12;
// A query box of more cells than this (only possible when cells cannot be
// made as wide as the reach) scans the entries instead.
constexpr int64_t kMaxCellsPerQuery = 64;

constexpr uint32_t kInitialSlots = 1u << 12;
constexpr int32_t kInitialEntries = 1 << 12;

inline int32_t FloatBits(float f) {
    int32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

// The key of coordinate x along one axis: floor(x / cell width) near the
// origin, the float32 rank of x far out. Every step is monotone in x, so the
// keys of a box's bounds enclose the keys of every point in it.
inline int32_t AxisKey(const PointGrid* grid, double x) {
    const double v = x * grid->InverseCell;
    if (v > -kNearCells && v < kNearCells) {
        int32_t cell = static_cast<int32_t>(v);  // toward zero, then down
        if (double(cell) > v) {
            --cell;
        }
        return cell;
    }
    if (v != v) {
        // Infinitely wide cells met an infinite bound: there is one cell.
        return 0;
    }
    const double magnitude = std::fabs(x);
    const int32_t bits = magnitude > double(FLT_MAX) ? kInfinityBits : FloatBits(static_cast<float>(magnitude));
    int32_t rank = bits - grid->FarBase;
    if (rank < 0) {
        rank = 0;
    }
    return x > 0.0 ? kNearKeys + rank : -kNearKeys - 1 - rank;
}

constexpr uint32_t kEmptyHigh = 0xFFFFFFFFu;

// Packs 21 bits of each axis key into 63 bits; bit 63 stays clear.
inline PointGridKey PackKey(int32_t x, int32_t y, int32_t z) {
    const uint32_t mask = 0x1FFFFFu;
    return PointGridKey{(uint32_t(x) & mask) | (uint32_t(y) << 21),
                        ((uint32_t(y) & mask) >> 11) | ((uint32_t(z) & mask) << 10)};
}

inline uint32_t SlotHome(const PointGrid* grid, PointGridKey key) {
    uint32_t h = key.Low * 0x9E3779B1u ^ key.High * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return h >> grid->SlotShift;
}

// Slot holding the cell, or the empty slot where it would go.
inline uint32_t FindSlot(const PointGrid* grid, PointGridKey key) {
    uint32_t slot = SlotHome(grid, key);
    for (;;) {
        const PointGridKey& k = grid->Keys[slot];
        if (k.High == kEmptyHigh || (k.Low == key.Low && k.High == key.High)) {
            return slot;
        }
        slot = (slot + 1) & grid->SlotMask;
    }
}

inline uint32_t FindSlot(const PointGrid* grid, int32_t x, int32_t y, int32_t z) {
    return FindSlot(grid, PackKey(x, y, z));
}

void SetCellWidth(PointGrid* grid, double cell_in_reach) {
    double width = grid->QueryRadius * cell_in_reach;
    if (!(width >= kMinCellWidth)) {
        width = kMinCellWidth;
    }
    grid->CellInReach = cell_in_reach;
    grid->InverseCell = 1.0 / width;  // 0 for infinitely wide cells
    double far = kNearCells * width;
    if (far > double(FLT_MAX)) {
        far = double(FLT_MAX);
    }
    grid->FarBase = FloatBits(static_cast<float>(far));
}

// A table of slots empty slots; false when it cannot be allocated.
bool AllocateSlots(uint32_t slots, PointGridKey** keys, int32_t** heads) {
    *keys = static_cast<PointGridKey*>(MergeAllocateArray(slots, sizeof(PointGridKey)));
    *heads = static_cast<int32_t*>(MergeAllocateArray(slots, sizeof(int32_t)));
    if (*keys == nullptr || *heads == nullptr) {
        MergeRelease(*keys);
        MergeRelease(*heads);
        return false;
    }
    for (uint32_t s = 0; s < slots; ++s) {
        (*keys)[s].High = kEmptyHigh;
        (*heads)[s] = -1;
    }
    return true;
}

void UseSlots(PointGrid* grid, PointGridKey* keys, int32_t* heads, uint32_t slots) {
    int32_t shift = 32;
    for (uint32_t s = slots; s > 1; s >>= 1) {
        --shift;
    }
    grid->Keys = keys;
    grid->Heads = heads;
    grid->SlotMask = slots - 1;
    grid->SlotShift = shift;
}

// Keeps the table at most five eighths full, so that probe runs stay short.
bool ReserveCell(PointGrid* grid) {
    const uint32_t slots = grid->SlotMask + 1;
    if (uint64_t(grid->CellCount + 1) * 8 <= uint64_t(slots) * 5) {
        return true;
    }
    const uint32_t grown = slots * 2;
    PointGridKey* keys = nullptr;
    int32_t* heads = nullptr;
    if (grown == 0 || !AllocateSlots(grown, &keys, &heads)) {
        return false;
    }
    PointGridKey* old_keys = grid->Keys;
    int32_t* old_heads = grid->Heads;
    UseSlots(grid, keys, heads, grown);
    for (uint32_t s = 0; s < slots; ++s) {
        if (old_heads[s] >= 0) {
            const uint32_t slot = FindSlot(grid, old_keys[s]);
            keys[slot] = old_keys[s];
            heads[slot] = old_heads[s];
        }
    }
    MergeRelease(old_keys);
    MergeRelease(old_heads);
    return true;
}

// Entries grow with the survivors rather than being sized for every vertex up
// front: most selected vertices of a welded mesh never get one.
bool ReserveEntry(PointGrid* grid) {
    if (grid->EntryCount < grid->EntryCapacity) {
        return true;
    }
    if (grid->EntryCount >= grid->EntryLimit) {
        return false;
    }
    int64_t grown = int64_t(grid->EntryCapacity) * 2;
    if (grown < kInitialEntries) grown = kInitialEntries;
    if (grown > grid->EntryLimit) grown = grid->EntryLimit;
    auto* entries = static_cast<PointGridEntry*>(MergeAllocateArray(size_t(grown), sizeof(PointGridEntry)));
    auto* vertex = static_cast<int32_t*>(MergeAllocateArray(size_t(grown), sizeof(int32_t)));
    if (entries == nullptr || vertex == nullptr) {
        MergeRelease(entries);
        MergeRelease(vertex);
        return false;
    }
    if (grid->EntryCount > 0) {
        std::memcpy(entries, grid->Entries, sizeof(PointGridEntry) * size_t(grid->EntryCount));
        std::memcpy(vertex, grid->EntryNewIndex, sizeof(int32_t) * size_t(grid->EntryCount));
    }
    MergeRelease(grid->Entries);
    MergeRelease(grid->EntryNewIndex);
    grid->Entries = entries;
    grid->EntryNewIndex = vertex;
    grid->EntryCapacity = int32_t(grown);
    return true;
}

// Puts entry into the list of its cell, in ascending order. The table must
// have room for one more cell.
void LinkEntry(PointGrid* grid, int32_t entry, int32_t x, int32_t y, int32_t z) {
    const uint32_t slot = FindSlot(grid, x, y, z);
    if (grid->Heads[slot] < 0) {
        grid->Keys[slot] = PackKey(x, y, z);
        grid->Heads[slot] = entry;
        grid->Entries[entry].Next = -1;
        ++grid->CellCount;
        return;
    }
    int32_t* link = &grid->Heads[slot];
    while (*link >= 0 && *link < entry) {
        link = &grid->Entries[*link].Next;
    }
    grid->Entries[entry].Next = *link;
    *link = entry;
}

// Removes a slot from the linear-probing table by shifting later members of
// its probe run back, so that lookups never need tombstones.
void EraseSlot(PointGrid* grid, uint32_t slot) {
    const uint32_t mask = grid->SlotMask;
    uint32_t hole = slot;
    uint32_t next = (hole + 1) & mask;
    while (grid->Heads[next] >= 0) {
        const uint32_t home = SlotHome(grid, grid->Keys[next]);
        // Move next into the hole unless its home lies cyclically in (hole, next].
        const bool stays = ((next - home) & mask) < ((next - hole) & mask);
        if (!stays) {
            grid->Keys[hole] = grid->Keys[next];
            grid->Heads[hole] = grid->Heads[next];
            hole = next;
        }
        next = (next + 1) & mask;
    }
    grid->Keys[hole].High = kEmptyHigh;
    grid->Heads[hole] = -1;
    --grid->CellCount;
}

// Takes entry out of the list of its cell.
void UnlinkEntry(PointGrid* grid, int32_t entry, int32_t x, int32_t y, int32_t z) {
    const uint32_t slot = FindSlot(grid, x, y, z);
    int32_t* link = &grid->Heads[slot];
    while (*link != entry) {
        link = &grid->Entries[*link].Next;
    }
    *link = grid->Entries[entry].Next;
    if (grid->Heads[slot] < 0) {
        EraseSlot(grid, slot);
    }
}

// Rebuilds the table with cells half as wide. Keeps the current cells when
// they are already the narrowest or the new table cannot be allocated: the
// cell width changes only the speed of a query, never its answer.
void NarrowCells(PointGrid* grid) {
    const double narrower = grid->CellInReach * 0.5;
    if (narrower < kNarrowestCells) {
        grid->CellsSettled = true;
        return;
    }
    // Room for every entry in a cell of its own.
    uint32_t slots = kInitialSlots;
    while (uint64_t(slots) * 5 < uint64_t(grid->EntryCount) * 8 + 8 && slots < 0x80000000u) {
        slots *= 2;
    }
    PointGridKey* keys = nullptr;
    int32_t* heads = nullptr;
    if (!AllocateSlots(slots, &keys, &heads)) {
        grid->CellsSettled = true;
        return;
    }
    MergeRelease(grid->Keys);
    MergeRelease(grid->Heads);
    UseSlots(grid, keys, heads, slots);
    SetCellWidth(grid, narrower);
    grid->CellCount = 0;
    // Descending order, each put first: every list ends up ascending.
    for (int32_t e = grid->EntryCount - 1; e >= 0; --e) {
        PointGridEntry& entry = grid->Entries[e];
        const int32_t x = AxisKey(grid, entry.X);
        const int32_t y = AxisKey(grid, entry.Y);
        const int32_t z = AxisKey(grid, entry.Z);
        const uint32_t slot = FindSlot(grid, x, y, z);
        if (grid->Heads[slot] < 0) {
            grid->Keys[slot] = PackKey(x, y, z);
            ++grid->CellCount;
        }
        entry.Next = grid->Heads[slot];
        grid->Heads[slot] = e;
    }
}

// Whether a box of cells (bounds inclusive, low <= high) has at most
// kMaxCellsPerQuery cells, in 32-bit arithmetic, which the 32-bit build does
// fastest: each span is checked before the product is formed.
inline bool BoxIsSmall(int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t z0, int32_t z1) {
    const uint32_t limit = uint32_t(kMaxCellsPerQuery);
    const uint32_t sx = uint32_t(x1) - uint32_t(x0);
    const uint32_t sy = uint32_t(y1) - uint32_t(y0);
    const uint32_t sz = uint32_t(z1) - uint32_t(z0);
    return sx < limit && sy < limit && sz < limit && (sx + 1) * (sy + 1) * (sz + 1) <= limit;
}

// The squared distances below Lower are within reach and those above Upper
// are not, whatever the rounding of the square root; only those between need
// it. Same arithmetic as PointDistance, so the answer is exact.
struct ReachTest {
    double Lower, Upper, Distance;
};

inline ReachTest MakeReachTest(double distance) {
    const double square = distance * distance;
    return ReachTest{square - square * kSquareSlack, square + square * kSquareSlack, distance};
}

inline bool WithinReach(double px, double py, double pz, const PointGridEntry& c, const ReachTest& reach) {
    const double dx = px - double(c.X);
    const double dy = py - double(c.Y);
    const double dz = pz - double(c.Z);
    const double square = dx * dx + dy * dy + dz * dz;
    return square <= reach.Lower || (square <= reach.Upper && std::sqrt(square) <= reach.Distance);
}

}  // namespace

bool PointGridCreate(PointGrid* grid, int32_t vertex_count, double distance) {
    std::memset(grid, 0, sizeof(*grid));
    grid->QueryRadius = distance + distance * kReachSlack;
    SetCellWidth(grid, kWidestCells);
    grid->EntryLimit = vertex_count;

    // A table for about one cell per 16 vertices, which a welded surface mesh
    // rarely outgrows; points that fill a volume grow it.
    uint32_t slots = kInitialSlots;
    while (slots < uint32_t(vertex_count / 16) && slots < (1u << 24)) {
        slots *= 2;
    }
    PointGridKey* keys = nullptr;
    int32_t* heads = nullptr;
    if (!AllocateSlots(slots, &keys, &heads)) {
        return false;
    }
    UseSlots(grid, keys, heads, slots);
    if (vertex_count > 0 && !ReserveEntry(grid)) {
        PointGridDestroy(grid);
        return false;
    }
    return true;
}

void PointGridDestroy(PointGrid* grid) {
    MergeRelease(grid->Entries);
    MergeRelease(grid->EntryNewIndex);
    MergeRelease(grid->Keys);
    MergeRelease(grid->Heads);
    grid->Entries = nullptr;
    grid->EntryNewIndex = nullptr;
    grid->Keys = nullptr;
    grid->Heads = nullptr;
    grid->EntryCount = 0;
    grid->EntryCapacity = 0;
    grid->CellCount = 0;
}

bool PointGridInsert(PointGrid* grid, int32_t new_index, float x, float y, float z) {
    if (!ReserveEntry(grid) || !ReserveCell(grid)) {
        return false;
    }
    const int32_t entry = grid->EntryCount++;
    PointGridEntry& e = grid->Entries[entry];
    e.X = x;
    e.Y = y;
    e.Z = z;
    grid->EntryNewIndex[entry] = new_index;
    LinkEntry(grid, entry, AxisKey(grid, x), AxisKey(grid, y), AxisKey(grid, z));
    return true;
}

int32_t PointGridFindLowest(PointGrid* grid, float x, float y, float z, double distance) {
    const double r = grid->QueryRadius;
    const double px = x;
    const double py = y;
    const double pz = z;
    const int32_t x0 = AxisKey(grid, px - r);
    const int32_t x1 = AxisKey(grid, px + r);
    const int32_t y0 = AxisKey(grid, py - r);
    const int32_t y1 = AxisKey(grid, py + r);
    const int32_t z0 = AxisKey(grid, pz - r);
    const int32_t z1 = AxisKey(grid, pz + r);
    const PointGridEntry* const entries = grid->Entries;
    const ReachTest reach = MakeReachTest(distance);

    int32_t best = INT32_MAX;
    uint32_t tests = 0;
    if (!BoxIsSmall(x0, x1, y0, y1, z0, z1)) {
        for (int32_t e = 0; e < grid->EntryCount; ++e) {
            ++tests;
            if (WithinReach(px, py, pz, entries[e], reach)) {
                best = e;
                break;
            }
        }
    } else {
        // The lists of the cells are walked side by side, one entry of each
        // in turn, so that their loads overlap instead of waiting one after
        // another. Lists ascend: the first entry within reach is its list's
        // best, and entries past the best so far lose.
        int32_t walk[kMaxCellsPerQuery];
        int32_t lists = 0;
        for (int32_t cx = x0; cx <= x1; ++cx) {
            for (int32_t cy = y0; cy <= y1; ++cy) {
                for (int32_t cz = z0; cz <= z1; ++cz) {
                    const int32_t head = grid->Heads[FindSlot(grid, cx, cy, cz)];
                    if (head >= 0) {
                        walk[lists++] = head;
                    }
                }
            }
        }
        while (lists > 0) {
            int32_t live = 0;
            for (int32_t l = 0; l < lists; ++l) {
                const int32_t e = walk[l];
                if (e >= best) {
                    continue;
                }
                ++tests;
                if (WithinReach(px, py, pz, entries[e], reach)) {
                    best = e;
                } else if (entries[e].Next >= 0) {
                    walk[live++] = entries[e].Next;
                }
            }
            lists = live;
        }
    }

    grid->WindowTests += tests;
    if (++grid->WindowQueries == kWindowQueries) {
        if (!grid->CellsSettled && grid->WindowTests > kWindowQueries * kMaxTestsPerQuery) {
            NarrowCells(grid);
        }
        grid->WindowQueries = 0;
        grid->WindowTests = 0;
    }
    return best == INT32_MAX ? -1 : best;
}

namespace {

// The cells of a query box, or only the cell of its centre: what to load
// ahead. Wide cells mostly hold the whole box; narrow ones rarely do.
inline bool PrefetchBox(const PointGrid* grid, float x, float y, float z, int32_t* box) {
    const double r = grid->QueryRadius;
    if (grid->CellInReach >= kWidestCells) {
        box[0] = box[1] = AxisKey(grid, x);
        box[2] = box[3] = AxisKey(grid, y);
        box[4] = box[5] = AxisKey(grid, z);
        return true;
    }
    box[0] = AxisKey(grid, double(x) - r);
    box[1] = AxisKey(grid, double(x) + r);
    box[2] = AxisKey(grid, double(y) - r);
    box[3] = AxisKey(grid, double(y) + r);
    box[4] = AxisKey(grid, double(z) - r);
    box[5] = AxisKey(grid, double(z) + r);
    return BoxIsSmall(box[0], box[1], box[2], box[3], box[4], box[5]);
}

}  // namespace

void PointGridPrefetchSlot(const PointGrid* grid, float x, float y, float z) {
    int32_t b[6];
    if (!PrefetchBox(grid, x, y, z, b)) {
        return;
    }
    for (int32_t cx = b[0]; cx <= b[1]; ++cx) {
        for (int32_t cy = b[2]; cy <= b[3]; ++cy) {
            for (int32_t cz = b[4]; cz <= b[5]; ++cz) {
                const uint32_t slot = SlotHome(grid, PackKey(cx, cy, cz));
                __builtin_prefetch(&grid->Keys[slot]);
                __builtin_prefetch(&grid->Heads[slot]);
            }
        }
    }
}

bool PointGridMove(PointGrid* grid, int32_t entry, float x, float y, float z) {
    PointGridEntry& e = grid->Entries[entry];
    const int32_t fx = AxisKey(grid, e.X);
    const int32_t fy = AxisKey(grid, e.Y);
    const int32_t fz = AxisKey(grid, e.Z);
    const int32_t tx = AxisKey(grid, x);
    const int32_t ty = AxisKey(grid, y);
    const int32_t tz = AxisKey(grid, z);
    if (fx != tx || fy != ty || fz != tz) {
        if (!ReserveCell(grid)) {
            return false;
        }
        UnlinkEntry(grid, entry, fx, fy, fz);
        LinkEntry(grid, entry, tx, ty, tz);
    }
    e.X = x;
    e.Y = y;
    e.Z = z;
    return true;
}
