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
        if (e >= 0 && grid->Entries[e].NewIndex < best_index) {
            best = e;
            best_index = grid->Entries[e].NewIndex;
        }
    }
    node->LowestEntry = best;
    node->LowestIndex = best_index;
    return best;
}

bool RecallQuery(PointGrid* grid, float x, float y, float z, PointGridPlace* place, int32_t* entry) {
    const PointGridRecall& r = grid->Recall;
    if (!r.Valid || r.X != BitsOf(x) || r.Y != BitsOf(y) || r.Z != BitsOf(z)) {
        return false;
    }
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
    if (r.Entry >= 0) {
        const PointGridEntry& e = grid->Entries[r.Entry];
        place->HitX = GridAxisKey(keys, e.X);
        place->HitY = GridAxisKey(keys, e.Y);
        place->HitZ = GridAxisKey(keys, e.Z);
        if (place->HitX != place->X || place->HitY != place->Y || place->HitZ != place->Z) {
            place->HitLink = CellTableFind(&grid->Cells, place->HitX, place->HitY, place->HitZ);
        }
    }
    *entry = r.Entry;
    return true;
}

void RememberQuery(PointGrid* grid, float x, float y, float z, int32_t entry) {
    PointGridRecall& r = grid->Recall;
    r.X = BitsOf(x);
    r.Y = BitsOf(y);
    r.Z = BitsOf(z);
    r.Entry = entry;
    r.Index = entry >= 0 ? grid->Entries[entry].NewIndex : INT32_MAX;
    r.Valid = true;
}

void RecallSeesEntry(PointGrid* grid, int32_t entry, int32_t index, float x, float y, float z) {
    PointGridRecall& r = grid->Recall;
    if (!r.Valid || index > r.Index) {
        return;  // a higher index never changes the lowest one within reach
    }
    float p[3];
    std::memcpy(&p[0], &r.X, sizeof(float));
    std::memcpy(&p[1], &r.Y, sizeof(float));
    std::memcpy(&p[2], &r.Z, sizeof(float));
    const bool within = WithinReach(double(p[0]), double(p[1]), double(p[2]), x, y, z, grid->Reach);
    if (within) {
        r.Entry = entry;  // the answer itself staying, or a lower one coming
        r.Index = index;
    } else if (entry == r.Entry) {
        r.Valid = false;  // the answer left: the next lowest is not known
    }
}

}  // namespace point_grid_internal
