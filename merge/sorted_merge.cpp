#include "sorted_merge.h"

#include <cmath>
#include <cstring>

#include "key_hash.h"
#include "merge_allocator.h"
#include "point_grid.h"
#include "reach_test.h"

namespace {

// Below this many vertices the sample that judges the order would be most
// of the mesh, and either path takes microseconds.
constexpr int32_t kLeastVertices = 1 << 12;
// The sample that judges the order: windows of consecutive vertices, and the
// cells (twenty reaches wide, as the grid's top cells) a step between two
// candidates of a window jumps when it lands on a cell not next to the last.
constexpr int32_t kSampleWindows = 32;
constexpr int32_t kSampleWindow = 64;
constexpr double kSampleCellReaches = 20.0;

// The sample that judges how crowded the cells one reach wide are: every
// (n / kCrowdSample)-th vertex, whose cells are counted in a seeded table of
// twice as many slots (probes stop after kCrowdProbes). The cells of a mesh
// in no order hold, on average over its candidates, more than
// kMostMeanCrowd others beside each when the sample's pairs sharing a cell
// pass kMostMeanCrowd / 2 times the sample's size squared over n. Then the
// grid, which tests only kept vertices, is the faster (a welded soup whose
// vertices were shuffled keeps about one in six; in 32 bits the sort of
// 64-bit keys costs more than the grid's queries there).
constexpr int32_t kCrowdSample = 8192;
constexpr uint32_t kCrowdProbes = 32;
constexpr int64_t kMostMeanCrowd = 3;

// Cells are one reach wide, widened so that rounding never puts two points
// within reach more than one cell apart along an axis: within reach, two
// coordinates differ by at most the distance (within a relative 2^-50), and
// cell numbers below 2^30 carry an absolute rounding far below the 2^-21 of
// a cell that the widening leaves.
constexpr double kCellSlack = 1.0 / 1048576.0;  // 2^-20
constexpr double kMostCellNumber = 1073741824.0;  // 2^30

// Most candidates the neighbour walk tests at once; the sorted points end
// with as many less one of padding.
constexpr int32_t kMostLanes = 4;

constexpr int kDigitBits = 11;
constexpr int32_t kDigitValues = 1 << kDigitBits;
constexpr int kMostKeyBits = 63;
constexpr int kMostPasses = (kMostKeyBits + kDigitBits - 1) / kDigitBits;

// The sum over cells of their population squared, at most this many times
// the candidates: what bounds the neighbour walk.
constexpr int64_t kMostCrowding = 8;

// A candidate's settling: kept, not yet settled, or (>= 0) the sorted place
// of the kept vertex it joins.
constexpr int32_t kKept = -1;
constexpr int32_t kUnsettled = -2;

/// A candidate in cell order: its position and its vertex number.
struct SortedPoint {
    float X, Y, Z;
    int32_t Vertex;
};
static_assert(sizeof(SortedPoint) == 16, "four 32-bit fields, no padding");

/// Two candidates within reach: the sorted places of the one of higher and
/// the one of lower vertex number.
struct FoundPair {
    int32_t Higher, Lower;
};

/// A candidate being settled: its sorted place, the first of its lower
/// neighbours not yet looked at, and the kept one of lowest vertex number
/// among those before (INT32_MAX and kKept while none).
struct SettleFrame {
    int32_t Candidate, Next;
    int32_t Lowest, Joined;
};

/// Everything the path allocates, released in one place.
struct SortedWork {
    uint64_t* Keys;        ///< each sorted candidate's cell key
    uint64_t* SpareKeys;   ///< the other half of each sorting pass
    int32_t* Order;        ///< each sorted candidate's vertex number
    int32_t* SpareOrder;
    uint32_t* Counts;      ///< each pass's digit counts
    SortedPoint* Points;   ///< the candidates in cell order
    FoundPair* Pairs;      ///< every pair within reach
    size_t PairCapacity;
    size_t PairCount;
    int32_t* First;        ///< where each sorted candidate's lower neighbours begin, and the end
    int32_t* Neighbours;   ///< sorted places of lower candidates within reach
    int32_t* State;        ///< each sorted candidate's settling
    SettleFrame* Stack;    ///< the candidates being settled
};

void ReleaseSortedWork(SortedWork* w) {
    MergeRelease(w->Keys);
    MergeRelease(w->SpareKeys);
    MergeRelease(w->Order);
    MergeRelease(w->SpareOrder);
    MergeRelease(w->Counts);
    MergeRelease(w->Points);
    MergeRelease(w->First);
    MergeRelease(w->Pairs);
    MergeRelease(w->Neighbours);
    MergeRelease(w->State);
    MergeRelease(w->Stack);
    *w = SortedWork{};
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

/// Bits that hold the numbers 0 .. value.
inline int BitsFor(uint64_t value) {
    int bits = 0;
    while (bits < 64 && (value >> bits) != 0) {
        ++bits;
    }
    return bits;
}

/// The lowest cell numbers the candidates take along each axis, how many
/// bits of a key each axis takes, and the candidates' count. False when a
/// cell number lies beyond 2^30 or the keys would need more than 63 bits.
/// Each axis's numbers are kept one above the lowest and one below the
/// top of their bits, so that a neighbouring cell's key is a key's sum with
/// a fixed offset and never the key of a cell of another row.
bool CellSpan(const VertexRecord* vertices, int32_t vertex_count, double inverse, int32_t low[3], int bits[3],
              int32_t* candidates) {
    // Cell numbers grow with the coordinate, so the extreme coordinates
    // give the extreme cells.
    float least[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF};
    float most[3] = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
    int32_t count = 0;
    for (int32_t i = 0; i < vertex_count; ++i) {
        const VertexRecord& v = vertices[i];
        if (!IsGridCandidate(v)) {
            continue;
        }
        least[0] = v.X < least[0] ? v.X : least[0];
        least[1] = v.Y < least[1] ? v.Y : least[1];
        least[2] = v.Z < least[2] ? v.Z : least[2];
        most[0] = v.X > most[0] ? v.X : most[0];
        most[1] = v.Y > most[1] ? v.Y : most[1];
        most[2] = v.Z > most[2] ? v.Z : most[2];
        ++count;
    }
    int32_t lowest[3] = {};
    int32_t highest[3] = {};
    if (count > 0) {
        VertexRecord corner{};
        corner.X = least[0];
        corner.Y = least[1];
        corner.Z = least[2];
        if (!CellOf(corner, inverse, lowest)) {
            return false;
        }
        corner.X = most[0];
        corner.Y = most[1];
        corner.Z = most[2];
        if (!CellOf(corner, inverse, highest)) {
            return false;
        }
    }
    int total = 0;
    for (int a = 0; a < 3; ++a) {
        low[a] = count > 0 ? lowest[a] - 1 : 0;
        bits[a] = count > 0 ? BitsFor(uint64_t(int64_t(highest[a]) - int64_t(lowest[a]) + 2)) : 1;
        total += bits[a];
    }
    *candidates = count;
    return total <= kMostKeyBits;
}

/// Sorts Keys[0..m) with Order beside them, stably, by the low key_bits
/// bits, one pass for each 11 bits and none for a digit that every key
/// shares. Needs SpareKeys, SpareOrder and Counts.
void SortByCell(SortedWork* w, int32_t m, int key_bits) {
    const int passes = (key_bits + kDigitBits - 1) / kDigitBits;
    std::memset(w->Counts, 0, sizeof(uint32_t) * size_t(kMostPasses) * size_t(kDigitValues));
    for (int32_t p = 0; p < m; ++p) {
        const uint64_t key = w->Keys[p];
        for (int d = 0; d < passes; ++d) {
            ++w->Counts[d * kDigitValues + int32_t((key >> (d * kDigitBits)) & (kDigitValues - 1))];
        }
    }
    for (int d = 0; d < passes; ++d) {
        uint32_t* counts = w->Counts + ptrdiff_t(d) * kDigitValues;
        const int shift = d * kDigitBits;
        if (counts[(w->Keys[0] >> shift) & (kDigitValues - 1)] == uint32_t(m)) {
            continue;
        }
        uint32_t start = 0;
        for (int32_t digit = 0; digit < kDigitValues; ++digit) {
            const uint32_t count = counts[digit];
            counts[digit] = start;
            start += count;
        }
        for (int32_t p = 0; p < m; ++p) {
            const uint64_t key = w->Keys[p];
            const uint32_t to = counts[(key >> shift) & (kDigitValues - 1)]++;
            w->SpareKeys[to] = key;
            w->SpareOrder[to] = w->Order[p];
        }
        uint64_t* keys = w->Keys;
        w->Keys = w->SpareKeys;
        w->SpareKeys = keys;
        int32_t* order = w->Order;
        w->Order = w->SpareOrder;
        w->SpareOrder = order;
    }
}

/// Whether the sum over the sorted cells of their population squared is at
/// most kMostCrowding times m.
bool CrowdingWithinBound(const uint64_t* keys, int32_t m, int32_t* cells) {
    *cells = 0;
    const int64_t bound = kMostCrowding * int64_t(m);
    int64_t sum = 0;
    for (int32_t s = 0; s < m;) {
        int32_t e = s + 1;
        while (e < m && keys[e] == keys[s]) {
            ++e;
        }
        sum += int64_t(e - s) * int64_t(e - s);
        ++*cells;
        if (sum > bound) {
            return false;
        }
        s = e;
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

/// Finds every pair of candidates within reach once, walking the cells in
/// key order and testing each against the cells that follow its own in key
/// order among the 27 around it: the rest of its cell and the cell above
/// along z, and four rows of three cells along z (the next along y, and the
/// three next along x), which lie at fixed key offsets, so a cursor for each
/// row only moves on. Each pair goes into Pairs as the sorted places of its
/// higher and its lower vertex, for ListPairs. False when Pairs cannot grow.
template <int32_t kLanes>
bool FindPairs(SortedWork* w, int32_t m, const int bits[3], const ReachTest& reach) {
    const int64_t stride_y = int64_t(1) << bits[2];
    const int64_t stride_x = int64_t(1) << (bits[1] + bits[2]);
    constexpr int kRows = 5;
    // Row 0 is the candidate's own cell and the one above it; the others
    // start one cell below along z.
    const uint64_t offset[kRows] = {0, uint64_t(stride_y - 1), uint64_t(stride_x - stride_y - 1),
                                    uint64_t(stride_x - 1), uint64_t(stride_x + stride_y - 1)};
    const uint64_t span[kRows] = {1, 2, 2, 2, 2};
    // Holds every square between reach.Lower and reach.Upper, and more.
    const double band_middle = 0.5 * (reach.Lower + reach.Upper);
    const double band_half = reach.Upper - reach.Lower;
    int32_t begin[kRows] = {};
    int32_t end[kRows] = {};
    size_t count = 0;
    const uint64_t* keys = w->Keys;
    for (int32_t s = 0; s < m;) {
        const uint64_t key = keys[s];
        int32_t e = s + 1;
        while (keys[e] == key) {
            ++e;
        }
        for (int r = 0; r < kRows; ++r) {
            const uint64_t first = key + offset[r];
            const uint64_t last = first + span[r];
            // A row moves on by a few entries a cell: steps without a branch
            // on how many, then a loop for the rest. Keys[m] stops both.
            int32_t b = begin[r];
            b += int32_t(keys[b] < first);
            b += int32_t(keys[b] < first);
            b += int32_t(keys[b] < first);
            while (keys[b] < first) {
                ++b;
            }
            int32_t f = b > end[r] ? b : end[r];
            f += int32_t(keys[f] <= last);
            f += int32_t(keys[f] <= last);
            f += int32_t(keys[f] <= last);
            while (keys[f] <= last) {
                ++f;
            }
            begin[r] = b;
            end[r] = f;
        }
        size_t candidates = 0;
        for (int r = 0; r < kRows; ++r) {
            candidates += size_t(end[r] - begin[r] + kLanes - 1);
        }
        for (int32_t p = s; p < e; ++p) {
            // Room for every candidate, so that the tests below append
            // without a branch on their outcome.
            if (!RoomFor(&w->Pairs, count, &w->PairCapacity, candidates)) {
                return false;
            }
            const SortedPoint& a = w->Points[p];
            const double ax = a.X, ay = a.Y, az = a.Z;
            FoundPair* pairs = w->Pairs;
            for (int r = 0; r < kRows; ++r) {
                // A row's candidates kLanes at a time, those past its end
                // masked: a row holds a few, and a loop that stops after
                // each would mispredict on most rows.
                const int32_t stop = end[r];
                for (int32_t k = r == 0 ? p + 1 : begin[r]; k < stop; k += kLanes) {
                    for (int32_t l = 0; l < kLanes; ++l) {
                        const SortedPoint& b = w->Points[k + l];
                        const double dx = ax - double(b.X);
                        const double dy = ay - double(b.Y);
                        const double dz = az - double(b.Z);
                        const double square = dx * dx + dy * dy + dz * dz;
                        const bool inside = k + l < stop;
                        bool hit = inside & (square <= reach.Lower);
                        if (std::fabs(square - band_middle) <= band_half) {
                            // Near the reach: the exact test (seldom).
                            hit = inside && WithinReach(ax, ay, az, b.X, b.Y, b.Z, reach);
                        }
                        // The pair goes to the list of its higher vertex,
                        // picked by a mask: a branch would mispredict on
                        // half the pairs.
                        const int32_t walked_higher = -int32_t(b.Vertex < a.Vertex);
                        const int32_t higher = (p & walked_higher) | ((k + l) & ~walked_higher);
                        pairs[count] = FoundPair{higher, higher ^ p ^ (k + l)};
                        count += size_t(hit);
                    }
                }
            }
        }
        s = e;
    }
    w->PairCount = count;
    return true;
}

/// Lays the pairs FindPairs found out as First and Neighbours: for each
/// sorted candidate, the sorted places of the candidates of lower vertex
/// number within reach.
void ListPairs(SortedWork* w, int32_t m) {
    int32_t* first = w->First;
    std::memset(first, 0, sizeof(int32_t) * (size_t(m) + 1));
    for (size_t a = 0; a < w->PairCount; ++a) {
        ++first[w->Pairs[a].Higher + 1];
    }
    for (int32_t p = 0; p < m; ++p) {
        first[p + 1] += first[p];
    }
    // Each list filled from its start, which then moves to the next list's.
    for (size_t a = 0; a < w->PairCount; ++a) {
        w->Neighbours[first[w->Pairs[a].Higher]++] = w->Pairs[a].Lower;
    }
    for (int32_t p = m; p > 0; --p) {
        first[p] = first[p - 1];
    }
    first[0] = 0;
}

/// Settles every sorted candidate: kept when none of its lower neighbours
/// is kept, else joining the kept one of lowest vertex number. A candidate
/// waits on the stack while a lower neighbour is settled first; they are of
/// lower vertex number, so none is on the stack already and the stack holds
/// at most m. Each frame looks at each neighbour once, or twice for the one
/// it waited on.
void SettleInCellOrder(SortedWork* w, int32_t m) {
    for (int32_t p = 0; p < m; ++p) {
        w->State[p] = kUnsettled;
    }
    for (int32_t root = 0; root < m; ++root) {
        if (w->State[root] != kUnsettled) {
            continue;
        }
        int32_t depth = 1;
        w->Stack[0] = SettleFrame{root, w->First[root], INT32_MAX, kKept};
        while (depth > 0) {
            SettleFrame& frame = w->Stack[depth - 1];
            const int32_t last = w->First[frame.Candidate + 1];
            int32_t k = frame.Next;
            int32_t lowest = frame.Lowest;
            int32_t joined = frame.Joined;
            for (; k < last; ++k) {
                const int32_t q = w->Neighbours[k];
                const int32_t state = w->State[q];
                if (state == kUnsettled) {
                    break;
                }
                const int32_t vertex = state == kKept ? w->Points[q].Vertex : INT32_MAX;
                joined = vertex < lowest ? q : joined;
                lowest = vertex < lowest ? vertex : lowest;
            }
            frame.Lowest = lowest;
            frame.Joined = joined;
            if (k < last) {
                // Looked at again once settled.
                frame.Next = k;
                const int32_t q = w->Neighbours[k];
                w->Stack[depth] = SettleFrame{q, w->First[q], INT32_MAX, kKept};
                ++depth;
                continue;
            }
            w->State[frame.Candidate] = joined;
            --depth;
        }
    }
}

/// The steps of DecideSortedMerges that need storage; false when some
/// cannot be had or the candidates crowd their cells beyond the bound.
bool SettleCandidates(SortedWork* w, const VertexRecord* vertices, int32_t vertex_count, double distance,
                      int32_t* m_out) {
    const double inverse = CellInverse(distance);
    if (inverse == 0.0) {
        return false;
    }
    int32_t low[3];
    int bits[3];
    int32_t m = 0;
    if (!CellSpan(vertices, vertex_count, inverse, low, bits, &m) || m == 0) {
        return false;
    }
    *m_out = m;
    const size_t count = size_t(m);
    w->Keys = static_cast<uint64_t*>(MergeAllocateArray(count + 1, sizeof(uint64_t)));
    w->SpareKeys = static_cast<uint64_t*>(MergeAllocateArray(count + 1, sizeof(uint64_t)));
    w->Order = static_cast<int32_t*>(MergeAllocateArray(count, sizeof(int32_t)));
    w->SpareOrder = static_cast<int32_t*>(MergeAllocateArray(count, sizeof(int32_t)));
    w->Counts = static_cast<uint32_t*>(MergeAllocateArray(size_t(kMostPasses) * kDigitValues, sizeof(uint32_t)));
    if (w->Keys == nullptr || w->SpareKeys == nullptr || w->Order == nullptr || w->SpareOrder == nullptr ||
        w->Counts == nullptr) {
        return false;
    }
    const int shift_x = bits[1] + bits[2];
    const int shift_y = bits[2];
    int32_t p = 0;
    for (int32_t i = 0; i < vertex_count; ++i) {
        const VertexRecord& v = vertices[i];
        if (!IsGridCandidate(v)) {
            continue;
        }
        int32_t cell[3] = {};
        CellOf(v, inverse, cell);  // within the span, as CellSpan found
        w->Keys[p] = uint64_t(uint32_t(cell[0] - low[0])) << shift_x |
                     uint64_t(uint32_t(cell[1] - low[1])) << shift_y | uint64_t(uint32_t(cell[2] - low[2]));
        w->Order[p] = i;
        ++p;
    }
    SortByCell(w, m, bits[0] + bits[1] + bits[2]);
    // Past the last key, above every key: it stops the walks of the rows.
    w->Keys[m] = UINT64_MAX;
    ReleaseArray(&w->SpareKeys);
    ReleaseArray(&w->SpareOrder);
    ReleaseArray(&w->Counts);
    int32_t cells = 0;
    if (!CrowdingWithinBound(w->Keys, m, &cells)) {
        return false;
    }

    w->Points = static_cast<SortedPoint*>(MergeAllocateArray(count + kMostLanes - 1, sizeof(SortedPoint)));
    if (w->Points == nullptr) {
        return false;
    }
    for (int32_t q = m; q < m + kMostLanes - 1; ++q) {
        w->Points[q] = SortedPoint{0.0f, 0.0f, 0.0f, INT32_MAX};
    }
    constexpr int32_t kGatherAhead = 48;
    for (int32_t q = 0; q < m; ++q) {
        if (q + kGatherAhead < m) {
            __builtin_prefetch(&vertices[w->Order[q + kGatherAhead]]);
        }
        const VertexRecord& v = vertices[w->Order[q]];
        w->Points[q] = SortedPoint{v.X, v.Y, v.Z, w->Order[q]};
    }
    ReleaseArray(&w->Order);

    w->PairCapacity = count * 2;
    w->Pairs = static_cast<FoundPair*>(MergeAllocateArray(w->PairCapacity, sizeof(FoundPair)));
    if (w->Pairs == nullptr) {
        return false;
    }
    // Rows of a few candidates each are tested four at a time, rows of one
    // or none (a sheet's, one point a cell) one at a time.
    const ReachTest reach = MakeReachTest(distance);
    const bool dense = int64_t(m) * 2 >= int64_t(cells) * 3;
    if (!(dense ? FindPairs<kMostLanes>(w, m, bits, reach) : FindPairs<1>(w, m, bits, reach))) {
        return false;
    }
    ReleaseArray(&w->Keys);

    w->First = static_cast<int32_t*>(MergeAllocateArray(count + 1, sizeof(int32_t)));
    w->Neighbours = static_cast<int32_t*>(MergeAllocateArray(w->PairCount, sizeof(int32_t)));
    if (w->First == nullptr || w->Neighbours == nullptr) {
        return false;
    }
    ListPairs(w, m);
    ReleaseArray(&w->Pairs);

    w->State = static_cast<int32_t*>(MergeAllocateArray(count, sizeof(int32_t)));
    w->Stack = static_cast<SettleFrame*>(MergeAllocateArray(count, sizeof(SettleFrame)));
    if (w->State == nullptr || w->Stack == nullptr) {
        return false;
    }
    SettleInCellOrder(w, m);
    return true;
}

/// A cell of the crowding sample: its numbers and how many sampled vertices
/// it holds (0 for an empty slot).
struct SampledCell {
    int32_t X, Y, Z;
    int32_t Count;
};

/// Whether the cells one reach wide (1 / inverse) of the candidates among
/// vertices[0..vertex_count) look crowded on a sample of them, as
/// kMostMeanCrowd says; false too when the sample's table cannot be had.
bool CellsLookCrowded(const VertexRecord* vertices, int32_t vertex_count, double inverse) {
    const int32_t stride = vertex_count > kCrowdSample ? vertex_count / kCrowdSample : 1;
    constexpr uint32_t kSlots = 2 * kCrowdSample;
    constexpr int kSlotBits = 14;
    static_assert(kSlots == 1u << kSlotBits, "a power of two");
    SampledCell* table = static_cast<SampledCell*>(MergeAllocateArray(kSlots, sizeof(SampledCell)));
    if (table == nullptr) {
        return false;
    }
    std::memset(table, 0, sizeof(SampledCell) * kSlots);
    KeyHash hash;
    uint32_t seed = FreshHashSeed(&hash);
    DrawKeyHash(&hash, &seed);
    int64_t sampled = 0;
    int64_t pairs = 0;
    for (int32_t i = 0; i < vertex_count; i += stride) {
        int32_t cell[3];
        if (!IsGridCandidate(vertices[i]) || !CellOf(vertices[i], inverse, cell)) {
            continue;
        }
        ++sampled;
        uint32_t slot = HashKeys(hash, uint32_t(cell[0]), uint32_t(cell[1]), uint32_t(cell[2])) >> (32 - kSlotBits);
        for (uint32_t probe = 0; probe < kCrowdProbes; ++probe, slot = (slot + 1) & (kSlots - 1)) {
            SampledCell& c = table[slot];
            if (c.Count == 0) {
                c = SampledCell{cell[0], cell[1], cell[2], 1};
                break;
            }
            if (c.X == cell[0] && c.Y == cell[1] && c.Z == cell[2]) {
                pairs += c.Count;
                ++c.Count;
                break;
            }
        }
    }
    MergeRelease(table);
    // A sample of s of the n vertices shares about (s^2 / 2n) times the mean
    // crowding among its pairs.
    return pairs * 2 * int64_t(vertex_count) > kMostMeanCrowd * sampled * sampled;
}

}  // namespace

bool SortedMergePays(const VertexRecord* vertices, int32_t vertex_count, double distance) {
    if (vertex_count < kLeastVertices) {
        return false;
    }
    const double inverse = 1.0 / (distance * kSampleCellReaches);
    if (!(inverse > 0.0 && inverse < HUGE_VAL)) {
        return false;
    }
    int32_t steps = 0;
    int32_t jumps = 0;
    for (int32_t w = 0; w < kSampleWindows; ++w) {
        const int32_t start =
            int32_t(int64_t(vertex_count - kSampleWindow) * w / (kSampleWindows - 1));
        bool have_last = false;
        double last[3] = {};
        for (int32_t i = start; i < start + kSampleWindow; ++i) {
            const VertexRecord& v = vertices[i];
            if (!IsGridCandidate(v)) {
                continue;
            }
            const double cell[3] = {std::floor(double(v.X) * inverse), std::floor(double(v.Y) * inverse),
                                    std::floor(double(v.Z) * inverse)};
            if (have_last) {
                ++steps;
                if (std::fabs(cell[0] - last[0]) > 1.0 || std::fabs(cell[1] - last[1]) > 1.0 ||
                    std::fabs(cell[2] - last[2]) > 1.0) {
                    ++jumps;
                }
            }
            for (int a = 0; a < 3; ++a) last[a] = cell[a];
            have_last = true;
        }
    }
    if (!(steps > 0 && jumps * 2 > steps)) {
        return false;
    }
    const double cell_inverse = CellInverse(distance);
    return cell_inverse != 0.0 && !CellsLookCrowded(vertices, vertex_count, cell_inverse);
}

int32_t DecideSortedMerges(const VertexRecord* vertices, int32_t vertex_count, double distance, int32_t* new_index,
                           int32_t* removed) {
    SortedWork work{};
    int32_t m = 0;
    if (!SettleCandidates(&work, vertices, vertex_count, distance, &m)) {
        ReleaseSortedWork(&work);
        return -1;
    }
    std::memset(removed, 0, sizeof(int32_t) * size_t(vertex_count));
    for (int32_t p = 0; p < m; ++p) {
        const int32_t joined = work.State[p];
        if (joined >= 0) {
            const int32_t v = work.Points[p].Vertex;
            removed[v] = 1;
            new_index[v] = work.Points[joined].Vertex;  // the vertex it joins, for now
        }
    }
    ReleaseSortedWork(&work);
    // In index order the vertex a removed one joins, lower and kept, has its
    // new index already.
    int32_t removed_count = 0;
    for (int32_t i = 0; i < vertex_count; ++i) {
        if (removed[i] != 0) {
            new_index[i] = new_index[new_index[i]];
            ++removed_count;
        } else {
            new_index[i] = i - removed_count;
        }
    }
    return removed_count;
}
