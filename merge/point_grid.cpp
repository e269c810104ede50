#include "point_grid.h"

#include <cstring>

#include "grid_crowds.h"
#include "grid_internal.h"
#include "key_hash.h"
#include "merge_allocator.h"

using namespace point_grid_internal;

bool PointGridCreate(PointGrid* grid, int32_t vertex_count, double distance) {
    std::memset(grid, 0, sizeof(*grid));
    grid->QueryRadius = distance + distance * kReachSlack;
    grid->Reach = MakeReachTest(distance);
    grid->Keys = MakeGridKeys(grid->QueryRadius * kTopCellReaches);
    // A box is a twentieth of a cell wide on either side; a query whose point
    // lies that far (and 2^-20 of a cell more) inside its cell needs no
    // other cell.
    grid->ReachInCells = 1.0 / kTopCellReaches + 1.0 / 1048576.0;
    grid->SplitWidth = grid->QueryRadius * 1.25;
    grid->EntryLimit = vertex_count;
    grid->InIndexOrder = true;
    // A welded soup keeps about one vertex in six: room for one in five, and
    // a table of one slot per eight vertices, grow only for other meshes.
    if (!CellTableCreate(&grid->Cells, uint32_t(vertex_count / 8), FreshHashSeed(&grid))) {
        return false;
    }
    if (vertex_count > 0 && !ReserveEntry(grid, vertex_count / 5 > kInitialEntries ? vertex_count / 5 : kInitialEntries)) {
        PointGridDestroy(grid);
        return false;
    }
    return true;
}


void PointGridDestroy(PointGrid* grid) {
    MergeRelease(grid->Entries);
    MergeRelease(grid->EntryIndex);
    MergeRelease(grid->Nodes);
    MergeRelease(grid->Children);
    CellTableDestroy(&grid->Cells);
    grid->Entries = nullptr;
    grid->EntryIndex = nullptr;
    grid->Nodes = nullptr;
    grid->Children = nullptr;
    grid->EntryCount = 0;
    grid->EntryCapacity = 0;
    grid->NodeCount = 0;
    grid->NodeCapacity = 0;
}


bool PointGridInsert(PointGrid* grid, const PointGridPlace& place, int32_t new_index, float x, float y, float z) {
    const uint32_t moves = grid->Cells.Moves;
    if (ScatteredSinceMoved(grid) && grid->EntryCount < grid->EntryCapacity &&
        grid->EntryCount - grid->LaidOutCount > grid->LaidOutCount / 2 + kInitialEntries) {
        // Vertices in no spatial order leave each list's later entries
        // scattered through the array: lay them out again once half as many
        // again have come, which copies each entry a few times in all. A copy
        // that cannot be had only leaves them where they are.
        LayOut(grid, grid->EntryCapacity);
    }
    if (!ReserveEntry(grid, kInitialEntries) || !CellTableReserve(&grid->Cells, place.X, place.Y, place.Z)) {
        return false;
    }
    // The query's link of the cell holds while the table was not rebuilt.
    int32_t* top = grid->Cells.Moves == moves ? const_cast<int32_t*>(place.Link) : nullptr;
    const int32_t entry = grid->EntryCount++;
    PointGridEntry& e = grid->Entries[entry];
    e.X = x;
    e.Y = y;
    e.Z = z;
    e.Next = -1;
    grid->EntryIndex[entry] = new_index;
    if (top == nullptr) {
        top = grid->Cells.Moves == moves ? CellTableAddAbsent(&grid->Cells, place.X, place.Y, place.Z)
                                         : CellTableAdd(&grid->Cells, place.X, place.Y, place.Z);
    }
    const int32_t cell[3] = {place.X, place.Y, place.Z};
    PlaceEntry(grid, top, cell, entry);
    RecallSeesEntry(grid, entry, new_index, x, y, z);
    return true;
}


bool PointGridMove(PointGrid* grid, const PointGridPlace& place, int32_t entry, float x, float y, float z) {
    PointGridEntry& e = grid->Entries[entry];
    const bool same_cell = place.X == place.HitX && place.Y == place.HitY && place.Z == place.HitZ;
    if (same_cell && !IsNode(*place.HitLink)) {
        // Keys are monotone: a midpoint of two points of one cell lies in it.
        RecallSeesEntry(grid, entry, grid->EntryIndex[entry], x, y, z);
        e.X = x;
        e.Y = y;
        e.Z = z;
        return true;
    }
    const GridKeys& keys = grid->Keys;
    const int32_t tx = GridAxisKey(keys, x), ty = GridAxisKey(keys, y), tz = GridAxisKey(keys, z);
    const bool stays = tx == place.HitX && ty == place.HitY && tz == place.HitZ;
    const uint32_t moves = grid->Cells.Moves;
    if (!stays && !CellTableReserve(&grid->Cells, tx, ty, tz)) {
        return false;
    }
    RecallSeesEntry(grid, entry, grid->EntryIndex[entry], x, y, z);
    int32_t* from_top = grid->Cells.Moves == moves
                            ? const_cast<int32_t*>(place.HitLink)
                            : const_cast<int32_t*>(CellTableFind(&grid->Cells, place.HitX, place.HitY, place.HitZ));
    int32_t* from = ListOf(grid, from_top, e);
    const PointGridEntry moved{x, y, z, e.Next};
    if (stays && ListOf(grid, from_top, moved) == from) {
        // The entry stays in its list; the nodes on the way take its new
        // position into their bounds.
        for (int32_t* link = from_top; IsNode(*link);) {
            PointGridNode& node = grid->Nodes[NodeOf(*link)];
            Extend(&node, moved);
            link = ChildLink(grid, node, moved);
        }
        e.X = x;
        e.Y = y;
        e.Z = z;
        return true;
    }
    ListLeaving(grid, from_top, e);
    Unlink(grid, from, entry);
    if (!stays && *from_top == -1) {
        CellTableErase(&grid->Cells, from_top);
    }
    e.X = x;
    e.Y = y;
    e.Z = z;
    int32_t* to_top = stays ? from_top : CellTableAdd(&grid->Cells, tx, ty, tz);
    const int32_t cell[3] = {tx, ty, tz};
    PlaceEntry(grid, to_top, cell, entry);
    return true;
}
