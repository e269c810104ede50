// The merge with Middle point for vertices in no spatial order where many
// join (sorted_merge.h): every pair within the wider reach, the square root
// of 3/2 times the distance, listed by the walk of the cells, then the
// vertices decided in index order against the vertices their listed
// neighbours joined.
//
// Why the lists hold every vertex a later one can join. A kept vertex moves
// only when one joins it (a vertex not yet decided never moves), to the
// midpoint of the two: after its own place x0 and the places x1..xt of those
// that joined it, in turn, it lies at c = x0 / 2^t + x1 / 2^t + x2 / 2^(t-1)
// + ... + xt / 2, a mean of x0..xt with weights w0..wt that sum to 1. For
// any point p, the weighted mean of |p - xj|^2 is |p - c|^2 plus the spread
// S = sum of wj |xj - c|^2. A join of x at distance 2h from c, at most the
// distance r, halves the weights and moves c by h toward x: the spread
// becomes S / 2 + h^2, so it never passes r^2 / 2. A vertex p within reach
// of c has |p - c|^2 at most r^2, so the nearest of x0..xt lies within
// r^2 + r^2 / 2 of it squared: within the square root of 3/2 times r, and
// it is on p's list (all of them came before p). Each vertex on the list
// stands for the kept vertex it joined, or itself.
#include <cmath>

#include "midpoint.h"
#include "point_grid.h"
#include "reach_test.h"
#include "sorted_internal.h"

namespace sorted_merge_internal {

namespace {

// How far ahead the settling hints its lookups: the joined vertex of each
// neighbour of the vertex kJoinedAhead on, then the position of each one
// those name kPlaceAhead on. In no spatial order each is a miss, and none
// waits on another.
constexpr int32_t kJoinedAhead = 8;
constexpr int32_t kPlaceAhead = 4;

}  // namespace

double WideReach(const VertexRecord* vertices, int32_t vertex_count, double distance) {
    // The rounding that the bound of the file comment leaves out: the test
    // within reach passes squares up to a relative 2^-40 past the distance's
    // (a root within 2^-41), and a midpoint is rounded to float once, along
    // each axis by at most half a unit in its last place, 2^-24 of its
    // coordinate (a midpoint lies within the candidates' bounds), or 2^-150
    // where it is subnormal: e along the diagonal. So the kept vertex lies
    // within e + e/2 + e/4 + ... < 2e of the weighted mean, each join of it
    // was within r + 2e of the mean, and the bound holds for r + 2e in place
    // of r, with 2^-30 more for the rounding of these sums.
    float most[3] = {0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < vertex_count; ++i) {
        const VertexRecord& v = vertices[i];
        if (IsGridCandidate(v)) {
            const float size[3] = {std::fabs(v.X), std::fabs(v.Y), std::fabs(v.Z)};
            for (int a = 0; a < 3; ++a) {
                most[a] = size[a] > most[a] ? size[a] : most[a];
            }
        }
    }
    const double diagonal = std::sqrt(double(most[0]) * double(most[0]) + double(most[1]) * double(most[1]) +
                                      double(most[2]) * double(most[2]));
    const double twice_rounding = diagonal / 8388608.0 + std::ldexp(1.0, -147);  // 2 (2^-24 d + 2^-150 root 3)
    return kWideReaches * (distance + twice_rounding) * (1.0 + 1.0 / 1073741824.0);
}

template <typename Key>
int32_t SettleAgainstWideLists(SortedWork<Key>* w, VertexRecord* vertices, int32_t vertex_count, double distance,
                               int block_bits, int32_t blocks, int32_t* new_index, int32_t* removed) {
    const ReachTest reach = MakeReachTest(distance);
    const int32_t* first = w->ListFirst;
    const int32_t* neighbours = w->Neighbours;
    int32_t* joined_to = w->JoinedTo;
    int32_t removed_count = 0;
    for (int32_t b = 0; b < blocks; ++b) {
        const int32_t base = b << block_bits;
        const int32_t size = ListBlockNeighbours(w, b, block_bits, vertex_count);
        for (int32_t k = 0; k < size; ++k) {
            // Hints only: a neighbour that joins meanwhile names another.
            if (k + kJoinedAhead < size) {
                for (int32_t q = first[k + kJoinedAhead]; q < first[k + kJoinedAhead + 1]; ++q) {
                    __builtin_prefetch(&joined_to[neighbours[q]]);
                }
            }
            const int32_t i = base + k;
            if (k + kPlaceAhead < size) {
                for (int32_t q = first[k + kPlaceAhead]; q < first[k + kPlaceAhead + 1]; ++q) {
                    // Those not settled yet have no joined vertex to name.
                    const int32_t neighbour = neighbours[q];
                    if (neighbour < i) {
                        // Both lines a record may span (24 bytes, on no boundary).
                        const char* record = reinterpret_cast<const char*>(&vertices[joined_to[neighbour]]);
                        __builtin_prefetch(record);
                        __builtin_prefetch(record + sizeof(VertexRecord) - 1);
                    }
                }
            }
            const VertexRecord& v = vertices[i];
            int32_t lowest = INT32_MAX;
            for (int32_t q = first[k]; q < first[k + 1]; ++q) {
                const int32_t kept = joined_to[neighbours[q]];
                if (kept < lowest) {
                    const VertexRecord& at = vertices[kept];
                    if (WithinReach(v.X, v.Y, v.Z, at.X, at.Y, at.Z, reach)) {
                        lowest = kept;
                    }
                }
            }
            if (lowest == INT32_MAX) {
                joined_to[i] = i;
                removed[i] = 0;
                new_index[i] = i - removed_count;
                continue;
            }
            joined_to[i] = lowest;
            removed[i] = 1;
            new_index[i] = new_index[lowest];
            ++removed_count;
            VertexRecord& to = vertices[lowest];
            to.X = Midpoint(v.X, to.X);
            to.Y = Midpoint(v.Y, to.Y);
            to.Z = Midpoint(v.Z, to.Z);
        }
    }
    return removed_count;
}

template int32_t SettleAgainstWideLists<uint32_t>(SortedWork<uint32_t>*, VertexRecord*, int32_t, double, int, int32_t,
                                                  int32_t*, int32_t*);
template int32_t SettleAgainstWideLists<uint64_t>(SortedWork<uint64_t>*, VertexRecord*, int32_t, double, int, int32_t,
                                                  int32_t*, int32_t*);

}  // namespace sorted_merge_internal
