// The internals of the sorted merge that its files share: the cells one
// reach wide, what the merge allocates, the dense cells set apart, and the
// pass with Middle point.
// Internal to merge/ (sorted_merge.h is the interface).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "merge_allocator.h"
#include "mesh_records.h"
#include "reach_test.h"

namespace sorted_merge_internal {

// Cells are one reach wide, widened so that rounding never puts two points
// within reach more than one cell apart along an axis: within reach, two
// coordinates differ by at most the distance (within a relative 2^-50), and
// cell numbers below 2^30 carry an absolute rounding far below the 2^-21 of
// a cell that the widening leaves.
constexpr double kCellSlack = 1.0 / 1048576.0;  // 2^-20
constexpr double kMostCellNumber = 1073741824.0;  // 2^30

// With Middle point the merge takes at most a kMiddlePairShare-th of the
// candidates in pairs within reach (its walk stops past that).
constexpr int32_t kMiddlePairShare = 64;

// With Middle point where many join, the walk lists the pairs within a wider
// reach, kWideReaches times the distance plus rounding (WideReach,
// sorted_wide.cpp says why), and stops past kMostWidePairs a candidate.
constexpr double kWideReaches = 1.2247448713915893;  // the square root of 3/2, rounded up
static_assert(kWideReaches * kWideReaches >= 1.5, "not below the root");
constexpr int32_t kMostWidePairs = 12;

/// Two candidates within reach: by sorted place, in the order the walk met
/// them; without Middle point then by vertex number, the higher first.
struct FoundPair {
    int32_t One, Other;
};

/// Without Middle point, cells holding more than this many candidates are
/// dense: their candidates are left out of the walk, and each is settled
/// against the kept vertices of the dense cells around its own, of which
/// there are few. Kept vertices lie more than the distance apart, so a cell
/// one reach wide holds at most 8 (one in each of its octants, whose
/// diagonal is shorter than the distance).
constexpr int32_t kDensePopulation = 4;
constexpr int32_t kMostKeptInCell = 8;

/// A candidate of a dense cell, or a kept one: its vertex number and
/// position.
struct DensePoint {
    int32_t Vertex;
    float X, Y, Z;
};
static_assert(sizeof(DensePoint) == 16, "four 32-bit fields, no padding");

/// Kept candidates of the dense cells around a dense cell, a chunk of its
/// list.
constexpr int32_t kKeptChunkPoints = 7;
struct KeptChunk {
    int32_t Next;   ///< the list's next chunk, -1 for none
    int32_t Count;  ///< points used
    int32_t Unused[2];
    DensePoint Points[kKeptChunkPoints];
};
static_assert(sizeof(KeptChunk) == 128, "two lines");

/// A lower vertex that may lie within reach of a vertex, on that vertex's
/// list for the merge with Middle point, and the next on the list (-1 for
/// none).
struct CandidateNode {
    int32_t Vertex, Next;
};

/// Everything the path allocates, released in one place. Keys are 32 bits
/// wide where they fit in 31, so that the sort moves less and a 32-bit
/// build compares them in one step.
template <typename Key>
struct SortedWork {
    Key* Keys;             ///< each sorted candidate's cell key
    Key* SpareKeys;        ///< the other half of each sorting pass
    int32_t* Order;        ///< each sorted candidate's vertex number
    int32_t* SpareOrder;
    uint32_t* Counts;      ///< each pass's digit counts
    float* X;              ///< each sorted candidate's position
    float* Y;
    float* Z;
    FoundPair* Pairs;      ///< every pair within reach
    size_t PairCapacity;
    size_t PairCount;
    size_t PlacePairs;     ///< the first pairs, by sorted place; the rest (of dense cells) by vertex number
    // Without Middle point, settling by blocks of vertex numbers:
    FoundPair* SparePairs; ///< the pairs as vertex numbers, the higher first, by blocks
    uint32_t* BlockEnds;   ///< where each block's pairs end in SparePairs
    int32_t* Neighbours;   ///< a block's lists: each vertex's lower neighbours within reach
    int32_t* ListFirst;    ///< where each list of the block begins, and the end
    uint32_t* Kept;        ///< a bit for each vertex settled so far: whether it is kept
    int UnitBits;          ///< the bits of a key below its cell's: what the walk walked
    // Without Middle point, where cells crowd: the dense cells, apart.
    DensePoint* DensePoints; ///< their candidates, cell by cell in sorted order
    int32_t DenseCount;
    Key* DenseCells;       ///< each dense cell's key (a sorted key without its slice)
    int32_t* DenseFirst;   ///< where each dense cell's candidates begin, and the end
    int32_t DenseCellCount;
    int32_t* AroundFirst;  ///< where each dense cell's list of the dense cells around it begins, and the end
    int32_t* Around;       ///< those lists, each cell on its own
    KeptChunk* KeptChunks; ///< each dense cell's list of the kept candidates of the dense cells around it
    size_t KeptChunkCount;
    size_t KeptChunkCapacity;
    int32_t* FirstKept;    ///< by dense cell: the first and last chunk of its list, -1 for none
    int32_t* LastKept;
    int32_t* KeptHere;     ///< by dense cell: its own kept candidates
    // With Middle point, by vertex number:
    int32_t* Heads;        ///< the first node of each vertex's list of candidates, -1 for none
    CandidateNode* Nodes;
    size_t NodeCapacity;
    size_t NodeCount;
    int32_t* MovedAt;      ///< where a moved vertex's position lies in Moved, -1 if it never moved
    float* Moved;          ///< the current positions of the moved vertices, three floats each
    int32_t MovedCount;
    // With Middle point where many join, by vertex number:
    int32_t* JoinedTo;     ///< the kept vertex each settled vertex joined, itself when kept
};

template <typename Key>
void ReleaseSortedWork(SortedWork<Key>* w) {
    MergeRelease(w->Keys);
    MergeRelease(w->SpareKeys);
    MergeRelease(w->Order);
    MergeRelease(w->SpareOrder);
    MergeRelease(w->Counts);
    MergeRelease(w->X);
    MergeRelease(w->Y);
    MergeRelease(w->Z);
    MergeRelease(w->Pairs);
    MergeRelease(w->SparePairs);
    MergeRelease(w->BlockEnds);
    MergeRelease(w->Neighbours);
    MergeRelease(w->ListFirst);
    MergeRelease(w->Kept);
    MergeRelease(w->DensePoints);
    MergeRelease(w->DenseCells);
    MergeRelease(w->DenseFirst);
    MergeRelease(w->AroundFirst);
    MergeRelease(w->Around);
    MergeRelease(w->KeptChunks);
    MergeRelease(w->FirstKept);
    MergeRelease(w->LastKept);
    MergeRelease(w->KeptHere);
    MergeRelease(w->Heads);
    MergeRelease(w->Nodes);
    MergeRelease(w->MovedAt);
    MergeRelease(w->Moved);
    MergeRelease(w->JoinedTo);
    *w = SortedWork<Key>{};
}

/// A pair the walk found, by sorted place, as vertex numbers: the higher
/// first. Without a branch: which one is higher is as good as random.
template <typename Key>
inline FoundPair ByVertexNumber(const SortedWork<Key>& w, FoundPair found) {
    const int32_t one = w.Order[found.One];
    const int32_t other = w.Order[found.Other];
    const int32_t higher = one > other ? one : other;
    return FoundPair{higher, one ^ other ^ higher};
}

template <typename T>
void ReleaseArray(T** block) {
    MergeRelease(*block);
    *block = nullptr;
}

/// 1 / the width of the cells one reach wide, or 0 when it is not a finite
/// positive number (a distance so small that its inverse overflows).
inline double CellInverse(double distance) {
    const double inverse = 1.0 / (distance * (1.0 + kCellSlack));
    return inverse > 0.0 && inverse < HUGE_VAL ? inverse : 0.0;
}

/// The cell numbers of a candidate's position, cells of width 1 / inverse;
/// false when one lies beyond 2^30.
inline bool CellOf(const VertexRecord& v, double inverse, int32_t cell[3]) {
    const float p[3] = {v.X, v.Y, v.Z};
    for (int a = 0; a < 3; ++a) {
        const double c = double(p[a]) * inverse;
        if (!(c > -kMostCellNumber && c < kMostCellNumber)) {
            return false;
        }
        // floor: toward zero, then down.
        int32_t n = static_cast<int32_t>(c);
        if (double(n) > c) {
            --n;
        }
        cell[a] = n;
    }
    return true;
}

/// Makes room for wanted more entries in *block (used of *capacity),
/// doubling it at least. False when it cannot grow or would pass INT32_MAX.
template <typename T>
bool RoomFor(T** block, size_t used, size_t* capacity, size_t wanted) {
    if (*capacity - used >= wanted) {
        return true;
    }
    size_t grown = *capacity * 2;
    if (grown - used < wanted) grown = used + wanted;
    if (grown > size_t(INT32_MAX) || !MergeGrow(block, used, grown)) {
        return false;
    }
    *capacity = grown;
    return true;
}

/// How the candidates' keys are laid out: the width of the cells, the
/// lowest cell numbers less one, each axis's bits, the slices' bits, and how
/// many candidates there are.
struct KeyLayout {
    double Inverse;
    int32_t Low[3];
    int Bits[3];
    int SliceBits;
    int32_t Candidates;
};

/// The squares about the reach where the exact test decides: every square
/// between reach.Lower and reach.Upper lies within Half of Middle, and more.
struct SquareBand {
    double Middle, Half;
};

inline SquareBand MakeSquareBand(const ReachTest& reach) {
    return SquareBand{0.5 * (reach.Lower + reach.Upper), reach.Upper - reach.Lower};
}

/// WithinReach for (ax, ay, az) and (bx, by, bz), whose squared distance as
/// WithinReach computes it is square: the exact test only where square lies
/// in band (seldom), so that elsewhere the answer takes no branch.
inline bool SquareWithinReach(double square, double ax, double ay, double az, float bx, float by, float bz,
                              const ReachTest& reach, const SquareBand& band) {
    bool hit = square <= reach.Lower;
    if (std::fabs(square - band.Middle) <= band.Half) {
        hit = WithinReach(ax, ay, az, bx, by, bz, reach);
    }
    return hit;
}

/// The end of the run of sorted keys[s..m) (s below m) whose cell, the key
/// shifted right by slice_bits, is keys[s]'s.
template <typename Key>
inline int32_t CellRunEnd(const Key* keys, int32_t m, int32_t s, int slice_bits) {
    const Key cell = keys[s] >> slice_bits;
    int32_t e = s + 1;
    while (e < m && keys[e] >> slice_bits == cell) {
        ++e;
    }
    return e;
}

/// Without Middle point, for candidates whose cells crowd beyond the walk's
/// bound (sorted_dense.cpp): moves the candidates of dense cells out of the
/// sorted Keys[0..*m) and Order into DensePoints, their cells into
/// DenseCells and DenseFirst, and leaves the rest in order at the front,
/// *m their count. Keys holds sorted keys, slice_bits below each cell's.
/// False when the storage cannot be had.
template <typename Key>
bool SplitDenseCells(SortedWork<Key>* w, const VertexRecord* vertices, int32_t* m, int slice_bits);

/// After the walk of the other candidates (Keys[0..m), in units of
/// UnitBits, and their positions): appends to Pairs, as vertex numbers,
/// the higher first, every pair of a dense cell's candidate and another
/// candidate within reach, and for each dense candidate the pair of it and
/// ~(its cell); lists the dense cells around each (Around). False when the
/// storage cannot be had.
template <typename Key>
bool FindDensePairs(SortedWork<Key>* w, const KeyLayout& layout, int32_t m, double distance);

/// The lowest kept vertex below lowest among those on dense cell cell's
/// list that lie within reach of v, or lowest.
template <typename Key>
uint32_t LowestKeptAround(const SortedWork<Key>& w, int32_t cell, const VertexRecord& v, const ReachTest& reach,
                          uint32_t lowest);

/// Puts vertex, kept, at v, a candidate of dense cell cell, on the lists of
/// the dense cells around it. False when the lists cannot grow or one would
/// hold more kept vertices than its cells can.
template <typename Key>
bool KeepDense(SortedWork<Key>* w, int32_t cell, int32_t vertex, const VertexRecord& v);

/// Lays out the pairs of block b, the vertices from base = b << block_bits
/// of vertex_count (in SparePairs up to BlockEnds[b], as PartitionPairs left
/// them, the higher first), as a list of lower neighbours for each: those
/// of vertex base + k are Neighbours[ListFirst[k]..ListFirst[k+1]). Returns
/// the block's vertex count.
template <typename Key>
int32_t ListBlockNeighbours(SortedWork<Key>* w, int32_t b, int block_bits, int32_t vertex_count) {
    const uint32_t begin = b > 0 ? w->BlockEnds[b - 1] : 0;
    const uint32_t end = w->BlockEnds[b];
    const int32_t base = b << block_bits;
    const int32_t block_size = int32_t(1) << block_bits;
    const int32_t size = vertex_count - base < block_size ? vertex_count - base : block_size;
    int32_t* first = w->ListFirst;
    std::memset(first, 0, sizeof(int32_t) * (size_t(size) + 1));
    for (uint32_t a = begin; a < end; ++a) {
        ++first[w->SparePairs[a].One - base];
    }
    // Each list filled from its end, which then is its start; the next
    // list's start is its end.
    int32_t start = 0;
    for (int32_t k = 0; k <= size; ++k) {
        start += first[k];
        first[k] = start;
    }
    for (uint32_t a = begin; a < end; ++a) {
        const FoundPair pair = w->SparePairs[a];
        w->Neighbours[--first[pair.One - base]] = pair.Other;
    }
    return size;
}

/// The wider reach of the merge with Middle point where many join
/// (sorted_wide.cpp) for the candidates of vertices[0..vertex_count) at
/// distance: a vertex within reach of a kept vertex's current position lies
/// within it of that vertex's own position or of one that joined it, with
/// the rounding of the midpoints at the candidates' coordinates.
double WideReach(const VertexRecord* vertices, int32_t vertex_count, double distance);

/// The merge with Middle point where many join (sorted_wide.cpp), after the
/// walk found every pair within WideReach and PartitionPairs moved them into
/// blocks of 2^block_bits vertices: decides the vertices in index order, a
/// block at a time, each against the vertices its lower neighbours joined, at
/// their current positions in vertices, and moves each kept vertex as it is
/// joined. Fills new_index, removed and JoinedTo (allocated,
/// vertex_count entries) and returns the removed count.
template <typename Key>
int32_t SettleAgainstWideLists(SortedWork<Key>* w, VertexRecord* vertices, int32_t vertex_count, double distance,
                               int block_bits, int32_t blocks, int32_t* new_index, int32_t* removed);

/// The merge with Middle point, after the walk found its few pairs
/// (sorted_middle.cpp): fills new_index and removed as the search grid
/// would and moves the kept vertices' positions in vertices; returns the
/// removed count, or -1, with vertices as they came, when it declines.
template <typename Key>
int32_t SettleInIndexOrder(SortedWork<Key>* w, VertexRecord* vertices, int32_t vertex_count, double distance,
                           const KeyLayout& layout, int32_t* new_index, int32_t* removed);

}  // namespace sorted_merge_internal
