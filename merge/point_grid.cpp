#include "point_grid.h"

#include <cmath>
#include <cstring>

#include "merge_allocator.h"
#include "near_point_merge.h"

namespace {

constexpr uint64_t kEmptyKey = ~uint64_t(0);
constexpr int kCellBits = 21;
constexpr double kCellLimit = double((1u << kCellBits) - 1);
// Cells per axis that the bounding box may span at most; keeps packed keys
// inside 3 x 21 bits even for coordinates near the float32 limits.
constexpr double kCellsAcrossBox = double(1u << 20);
// Cells are this many query radii wide: a query then touches one cell per
// axis most of the time and two at most, while a cell of an ordinary mesh
// still holds only a few surviving vertices.
constexpr double kCellWidthInRadii = 8.0;
// Relative widening of the reach used to pick cells. The computed distance
// of a pair differs from the exact axis differences by a few units in the
// last place of a double; this slack is far larger.
constexpr double kReachSlack = 1e-9;
constexpr uint32_t kInitialSlots = 1u << 12;
constexpr int32_t kInitialEntries = 1 << 12;

// floor((x - origin) * inverse), clamped to the cell range. Every step is
// monotone in x, so a point never lies outside the cell range of a query
// whose bounds enclose it.
inline uint32_t CellCoordinate(double x, double origin, double inverse) {
    double v = (x - origin) * inverse;
    if (!(v > 0.0)) {
        return 0;
    }
    if (v > kCellLimit) {
        v = kCellLimit;
    }
    // The value fits in 21 bits: the signed conversion is one instruction in
    // the 32-bit build too.
    return static_cast<uint32_t>(static_cast<int32_t>(v));
}

inline uint64_t PackCell(uint32_t cx, uint32_t cy, uint32_t cz) {
    return (uint64_t(cx) << (2 * kCellBits)) | (uint64_t(cy) << kCellBits) | uint64_t(cz);
}

inline uint32_t HashCell(uint64_t key, uint32_t mask) {
    const uint64_t h = key * 0x9E3779B97F4A7C15ull;
    return static_cast<uint32_t>(h >> 32) & mask;
}

inline uint64_t CellKeyOf(const PointGrid* grid, float x, float y, float z) {
    return PackCell(CellCoordinate(x, grid->OriginX, grid->InverseCell),
                    CellCoordinate(y, grid->OriginY, grid->InverseCell),
                    CellCoordinate(z, grid->OriginZ, grid->InverseCell));
}

// Slot holding key, or the empty slot where it would go.
inline uint32_t FindSlot(const PointGrid* grid, uint64_t key) {
    uint32_t slot = HashCell(key, grid->SlotMask);
    while (grid->Keys[slot] != key && grid->Keys[slot] != kEmptyKey) {
        slot = (slot + 1) & grid->SlotMask;
    }
    return slot;
}

bool AllocateSlots(uint32_t slots, uint64_t** keys, int32_t** heads) {
    *keys = static_cast<uint64_t*>(MergeAllocateArray(slots, sizeof(uint64_t)));
    *heads = static_cast<int32_t*>(MergeAllocateArray(slots, sizeof(int32_t)));
    if (*keys == nullptr || *heads == nullptr) {
        MergeRelease(*keys);
        MergeRelease(*heads);
        *keys = nullptr;
        *heads = nullptr;
        return false;
    }
    for (uint32_t s = 0; s < slots; ++s) {
        (*keys)[s] = kEmptyKey;
    }
    return true;
}

// Keeps the table at most half full, so that probe runs stay short.
bool ReserveCell(PointGrid* grid) {
    const uint32_t slots = grid->SlotMask + 1;
    if ((grid->CellCount + 1) * 2 <= slots) {
        return true;
    }
    const uint32_t grown = slots * 2;
    uint64_t* keys = nullptr;
    int32_t* heads = nullptr;
    if (grown == 0 || !AllocateSlots(grown, &keys, &heads)) {
        return false;
    }
    uint64_t* old_keys = grid->Keys;
    int32_t* old_heads = grid->Heads;
    grid->Keys = keys;
    grid->Heads = heads;
    grid->SlotMask = grown - 1;
    for (uint32_t s = 0; s < slots; ++s) {
        if (old_keys[s] != kEmptyKey) {
            const uint32_t slot = FindSlot(grid, old_keys[s]);
            keys[slot] = old_keys[s];
            heads[slot] = old_heads[s];
        }
    }
    MergeRelease(old_keys);
    MergeRelease(old_heads);
    return true;
}

// Entries grow with the survivors rather than being sized for every selected
// vertex up front: most selected vertices of a welded mesh never get one.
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
    if (entries == nullptr) {
        return false;
    }
    if (grid->EntryCount > 0) {
        std::memcpy(entries, grid->Entries, sizeof(PointGridEntry) * size_t(grid->EntryCount));
    }
    MergeRelease(grid->Entries);
    grid->Entries = entries;
    grid->EntryCapacity = int32_t(grown);
    return true;
}

// Puts entry at the head of the list of its cell, whose key is given.
void LinkEntry(PointGrid* grid, int32_t entry, uint64_t key) {
    const uint32_t slot = FindSlot(grid, key);
    if (grid->Keys[slot] == kEmptyKey) {
        grid->Keys[slot] = key;
        grid->Heads[slot] = -1;
        ++grid->CellCount;
    }
    grid->Entries[entry].Next = grid->Heads[slot];
    grid->Heads[slot] = entry;
}

// Removes a slot from the linear-probing table by shifting later members of
// its probe run back, so that lookups never need tombstones.
void EraseSlot(PointGrid* grid, uint32_t slot) {
    const uint32_t mask = grid->SlotMask;
    uint32_t hole = slot;
    uint32_t next = (hole + 1) & mask;
    while (grid->Keys[next] != kEmptyKey) {
        const uint32_t home = HashCell(grid->Keys[next], mask);
        // Move next into the hole unless its home lies cyclically in (hole, next].
        const bool stays = ((next - home) & mask) < ((next - hole) & mask);
        if (!stays) {
            grid->Keys[hole] = grid->Keys[next];
            grid->Heads[hole] = grid->Heads[next];
            hole = next;
        }
        next = (next + 1) & mask;
    }
    grid->Keys[hole] = kEmptyKey;
    --grid->CellCount;
}

// Takes entry out of the list of its cell, whose key is given.
void UnlinkEntry(PointGrid* grid, int32_t entry, uint64_t key) {
    const uint32_t slot = FindSlot(grid, key);
    int32_t* link = &grid->Heads[slot];
    while (*link != entry) {
        link = &grid->Entries[*link].Next;
    }
    *link = grid->Entries[entry].Next;
    if (grid->Heads[slot] == -1) {
        EraseSlot(grid, slot);
    }
}

}  // namespace

bool PointGridCreate(PointGrid* grid, const VertexRecord* vertices, int32_t vertex_count, double distance) {
    std::memset(grid, 0, sizeof(*grid));

    int32_t count = 0;
    double lo[3] = {0, 0, 0};
    double hi[3] = {0, 0, 0};
    for (int32_t k = 0; k < vertex_count; ++k) {
        const VertexRecord& v = vertices[k];
        if (!IsGridCandidate(v)) {
            continue;
        }
        const double p[3] = {v.X, v.Y, v.Z};
        for (int a = 0; a < 3; ++a) {
            if (count == 0 || p[a] < lo[a]) lo[a] = p[a];
            if (count == 0 || p[a] > hi[a]) hi[a] = p[a];
        }
        ++count;
    }

    // Every candidate lies in the box, so the reach used for cells never needs
    // to exceed the box's largest side (twice it, against rounding of the side).
    double extent = 0.0;
    for (int a = 0; a < 3; ++a) {
        if (hi[a] - lo[a] > extent) extent = hi[a] - lo[a];
    }
    double radius = distance + distance * kReachSlack;
    if (radius > 2.0 * extent) {
        radius = 2.0 * extent;
    }
    double cell = radius * kCellWidthInRadii;
    if (cell < extent / kCellsAcrossBox) {
        cell = extent / kCellsAcrossBox;
    }
    if (!(cell > 0.0) || !std::isfinite(1.0 / cell)) {
        cell = 1.0;
    }

    grid->OriginX = lo[0];
    grid->OriginY = lo[1];
    grid->OriginZ = lo[2];
    grid->InverseCell = 1.0 / cell;
    grid->QueryRadius = radius;
    grid->EntryLimit = count;
    if ((count > 0 && !ReserveEntry(grid)) || !AllocateSlots(kInitialSlots, &grid->Keys, &grid->Heads)) {
        PointGridDestroy(grid);
        return false;
    }
    grid->SlotMask = kInitialSlots - 1;
    return true;
}

void PointGridDestroy(PointGrid* grid) {
    MergeRelease(grid->Entries);
    MergeRelease(grid->Keys);
    MergeRelease(grid->Heads);
    grid->Entries = nullptr;
    grid->Keys = nullptr;
    grid->Heads = nullptr;
    grid->EntryCount = 0;
    grid->EntryCapacity = 0;
    grid->CellCount = 0;
}

bool PointGridInsert(PointGrid* grid, int32_t vertex, float x, float y, float z) {
    if (!ReserveEntry(grid) || !ReserveCell(grid)) {
        return false;
    }
    const int32_t entry = grid->EntryCount++;
    PointGridEntry& e = grid->Entries[entry];
    e.X = x;
    e.Y = y;
    e.Z = z;
    e.Vertex = vertex;
    e.Next = -1;
    LinkEntry(grid, entry, CellKeyOf(grid, x, y, z));
    return true;
}

int32_t PointGridFindLowest(const PointGrid* grid, const VertexRecord& point, double distance) {
    const double r = grid->QueryRadius;
    const double inv = grid->InverseCell;
    const double px = point.X;
    const double py = point.Y;
    const double pz = point.Z;
    const uint32_t x0 = CellCoordinate(px - r, grid->OriginX, inv);
    const uint32_t x1 = CellCoordinate(px + r, grid->OriginX, inv);
    const uint32_t y0 = CellCoordinate(py - r, grid->OriginY, inv);
    const uint32_t y1 = CellCoordinate(py + r, grid->OriginY, inv);
    const uint32_t z0 = CellCoordinate(pz - r, grid->OriginZ, inv);
    const uint32_t z1 = CellCoordinate(pz + r, grid->OriginZ, inv);

    int32_t best_entry = -1;
    int32_t best_vertex = INT32_MAX;
    for (uint32_t cx = x0; cx <= x1; ++cx) {
        for (uint32_t cy = y0; cy <= y1; ++cy) {
            for (uint32_t cz = z0; cz <= z1; ++cz) {
                const uint32_t slot = FindSlot(grid, PackCell(cx, cy, cz));
                if (grid->Keys[slot] == kEmptyKey) {
                    continue;
                }
                for (int32_t e = grid->Heads[slot]; e != -1; e = grid->Entries[e].Next) {
                    const PointGridEntry& c = grid->Entries[e];
                    if (c.Vertex >= best_vertex) {
                        continue;
                    }
                    // Same arithmetic as PointDistance, so the answer is exact.
                    const double dx = px - double(c.X);
                    const double dy = py - double(c.Y);
                    const double dz = pz - double(c.Z);
                    if (std::sqrt(dx * dx + dy * dy + dz * dz) <= distance) {
                        best_entry = e;
                        best_vertex = c.Vertex;
                    }
                }
            }
        }
    }
    return best_entry;
}

bool PointGridMove(PointGrid* grid, int32_t entry, float x, float y, float z) {
    PointGridEntry& e = grid->Entries[entry];
    const uint64_t from = CellKeyOf(grid, e.X, e.Y, e.Z);
    const uint64_t to = CellKeyOf(grid, x, y, z);
    if (from != to) {
        if (!ReserveCell(grid)) {
            return false;
        }
        UnlinkEntry(grid, entry, from);
        LinkEntry(grid, entry, to);
    }
    e.X = x;
    e.Y = y;
    e.Z = z;
    return true;
}
