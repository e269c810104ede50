// The lowest entry of each node and the last query's answer (grid_crowds.h).
#include "grid_crowds.h"

#include <cmath>
#include <cstring>

#include "grid_internal.h"

namespace point_grid_internal {
namespace {

// The bound farther from p, by the same difference the exact test takes.
inline float Farther(double p, float low, float high) {
    return std::fabs(p - double(low)) >= std::fabs(p - double(high)) ? low : high;
}

uint32_t BitsOf(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

}  // namespace

bool NodeWithinReach(const PointGrid* grid, const PointGridNode& node, double px, double py, double pz) {
    return WithinReach(px, py, pz, Farther(px, node.Low[0], node.High[0]), Farther(py, node.Low[1], node.High[1]),
                       Farther(pz, node.Low[2], node.High[2]), grid->Reach);
}

int32_t NodeLowest(PointGrid* grid, PointGridNode* node) {
    if (node->LowestEntry >= 0) {
        return node->LowestEntry;
    }
    int32_t best = -1;
    int32_t best_index = INT32_MAX;
    const int32_t children = node->Split[0] * node->Split[1] * node->Split[2];
    for (int32_t c = 0; c < children; ++c) {
        const int32_t link = grid->Children[node->FirstChild + c];
        int32_t e = link;  // a list's head is its lowest entry
        if (IsNode(link)) {
            PointGridNode& child = grid->Nodes[NodeOf(link)];
            e = child.Count > 0 ? NodeLowest(grid, &child) : -1;
        }
        if (e >= 0 && grid->EntryIndex[e] < best_index) {
            best = e;
            best_index = grid->EntryIndex[e];
        }
    }
    node->LowestEntry = best;
    node->LowestIndex = best_index;
    return best;
}

bool RecallQuerySlow(PointGrid* grid, float x, float y, float z, PointGridPlace* place, int32_t* entry) {
    const uint32_t bx = BitsOf(x), by = BitsOf(y), bz = BitsOf(z);
    int32_t slot = -1;
    for (int32_t s = 0; s < kRecallSlots; ++s) {
        const PointGridRecall& r = grid->Recall[s];
        if ((grid->RecallValid >> s & 1u) != 0 && r.X == bx && r.Y == by && r.Z == bz) {
            slot = s;
            break;
        }
    }
    if (slot < 0) {
        if (++grid->RecallMisses >= kRecallMisses) {
            grid->RecallValid = 0;
        }
        return false;
    }
    grid->RecallMisses = 0;
    // What the query would have learnt: its own cell and the cell of the
    // answer, which is the cell of the answer's position.
    const GridKeys& keys = grid->Keys;
    place->X = GridAxisKey(keys, x);
    place->Y = GridAxisKey(keys, y);
    place->Z = GridAxisKey(keys, z);
    place->Link = CellTableFind(&grid->Cells, place->X, place->Y, place->Z);
    place->HitX = place->X;
    place->HitY = place->Y;
    place->HitZ = place->Z;
    place->HitLink = place->Link;
    *entry = grid->Recall[slot].Entry;
    if (*entry >= 0) {
        const PointGridEntry& e = grid->Entries[*entry];
        place->HitX = GridAxisKey(keys, e.X);
        place->HitY = GridAxisKey(keys, e.Y);
        place->HitZ = GridAxisKey(keys, e.Z);
        if (place->HitX != place->X || place->HitY != place->Y || place->HitZ != place->Z) {
            place->HitLink = CellTableFind(&grid->Cells, place->HitX, place->HitY, place->HitZ);
        }
    }
    return true;
}

void RememberQuerySlow(PointGrid* grid, float x, float y, float z, int32_t entry) {
    const uint32_t s = grid->RecallNext++ % uint32_t(kRecallSlots);
    PointGridRecall& r = grid->Recall[s];
    r.X = BitsOf(x);
    r.Y = BitsOf(y);
    r.Z = BitsOf(z);
    r.Entry = entry;
    r.Index = entry >= 0 ? grid->EntryIndex[entry] : INT32_MAX;
    if (grid->RecallValid == 0) {
        grid->RecallMisses = 0;
    }
    grid->RecallValid |= 1u << s;
}

void RecallSeesEntrySlow(PointGrid* grid, int32_t entry, int32_t index, float x, float y, float z) {
    for (int32_t s = 0; s < kRecallSlots; ++s) {
        PointGridRecall& r = grid->Recall[s];
        if ((grid->RecallValid >> s & 1u) == 0 || index > r.Index) {
            continue;  // a higher index never changes the lowest one within reach
        }
        float p[3];
        std::memcpy(&p[0], &r.X, sizeof(float));
        std::memcpy(&p[1], &r.Y, sizeof(float));
        std::memcpy(&p[2], &r.Z, sizeof(float));
        if (WithinReach(double(p[0]), double(p[1]), double(p[2]), x, y, z, grid->Reach)) {
            r.Entry = entry;  // the answer itself staying, or a lower one coming
            r.Index = index;
        } else if (entry == r.Entry) {
            grid->RecallValid &= ~(1u << s);  // the answer left: the next lowest is not known
        }
    }
}

}  // namespace point_grid_internal
