#include "sorted_merge.h"

#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "merge_allocator.h"
#include "merge_remap.h"
#include "point_grid.h"
#include "reach_test.h"
#include "sorted_internal.h"

using namespace sorted_merge_internal;

namespace {

// Most candidates the neighbour walk tests at once: four when the rows of
// the first kLaneSample candidates hold at least kFourLanesFrom candidates
// on average over them.
constexpr int32_t kMostLanes = 4;
constexpr int32_t kLaneSample = 4096;
constexpr double kFourLanesFrom = 6.0;

// Each cell is cut along z into up to 2^kMostSliceBits slices, as many as
// the sort's passes leave bits for: a row of cells along z then only holds
// the slices within a reach above and below a candidate's, about 2 reaches
// of the row's 3.
constexpr int kMostSliceBits = 5;

constexpr int kDigitBits = 11;
constexpr int32_t kDigitValues = 1 << kDigitBits;
constexpr int kMostKeyBits = 63;
// Keys of at most this many bits are kept in 32: the stop key, 2^32 - 1,
// then lies above every key a row of the walk reaches.
constexpr int kMostNarrowKeyBits = 31;
// A row's cursors take this many steps without a branch before a loop for
// the rest (a step too many costs about what the loop's mispredicted exit
// does): a row of slices moves on by a few places a slice, a row of cells
// mostly by one a cell.
constexpr int kSliceSteps = 4;
constexpr int kCellSteps = 1;
// Keys past the last, above every key: they stop the rows' cursors, whose
// steps read up to kSliceSteps keys from a cursor on.
constexpr int32_t kStopKeys = kSliceSteps;
constexpr int kMostPasses = (kMostKeyBits + kDigitBits - 1) / kDigitBits;
// A large sort's buckets hold about this many places: two halves of them,
// keys and vertex numbers, lie well within a core's second-level cache.
constexpr int32_t kBucketPlaces = 16384;

// The sum over cells of their population squared, at most this many times
// the candidates: what bounds the neighbour walk.
constexpr int64_t kMostCrowding = 8;

// The vertices are settled in blocks of 2^kLeastBlockBits or more, so many
// that there are at most 2^kMostBlockCountBits blocks: a block's lists lie
// in the cache while it is settled, and the pairs' partition by blocks
// writes to few places at once.
constexpr int kLeastBlockBits = 13;
constexpr int kMostBlockCountBits = 11;

// The pairs' first block with Middle point, where pairs are few.
constexpr size_t kFirstPairRoom = 1024;

/// The squares of distances in float that lie within reach for sure (at
/// most Inside) and out of it for sure (above Outside), when Usable.
struct FloatBand {
    float Inside, Outside;
    bool Usable;
};

/// The slice of its cell (of z number cell_z, cells of width 1 / inverse)
/// that a coordinate z lies in, of 2^slice_bits. A rounding that puts it a
/// slice off lies far inside the cells' widening.
inline uint32_t SliceOf(float z, double inverse, int32_t cell_z, int slice_bits) {
    const double within = (double(z) * inverse - double(cell_z)) * double(1u << slice_bits);
    const int32_t slice = static_cast<int32_t>(within);
    const int32_t top = int32_t(1u << slice_bits) - 1;
    return uint32_t(slice < 0 ? 0 : slice > top ? top : slice);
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

/// One stable counting pass over places s..e: moves keys[s..e) and order
/// beside them to the same places of to_keys and to_order, ordered by the
/// digit (key >> shift) & mask. counts[0..mask] holds the digit's counts
/// over those places and is left holding each digit's end.
template <typename Key>
void MoveByDigit(const Key* keys, const int32_t* order, int32_t s, int32_t e, int shift, uint32_t mask,
                 uint32_t* counts, Key* to_keys, int32_t* to_order) {
    uint32_t start = uint32_t(s);
    for (uint32_t digit = 0; digit <= mask; ++digit) {
        const uint32_t count = counts[digit];
        counts[digit] = start;
        start += count;
    }
    for (int32_t p = s; p < e; ++p) {
        const Key key = keys[p];
        const uint32_t to = counts[(key >> shift) & mask]++;
        to_keys[to] = key;
        to_order[to] = order[p];
    }
}

/// Sorts places s..e of (*keys, *order) stably by `digits` digits of
/// digit_bits bits each from bit 0 up (the last of them below top_bit),
/// one counting pass a digit into (*spare_keys, *spare_order) and back,
/// skipping a digit that every key there shares. Swaps the pointers as the
/// passes do; counts has room for `digits` digits of 2^digit_bits counts.
template <typename Key>
void SortRange(Key** keys, int32_t** order, Key** spare_keys, int32_t** spare_order, int32_t s, int32_t e,
               int digits, int digit_bits, int top_bit, uint32_t* counts) {
    const int32_t values = int32_t(1) << digit_bits;
    // The last digit ends at top_bit: the bits above are not sorted here.
    uint32_t masks[kMostPasses];
    for (int d = 0; d < digits; ++d) {
        const int bits = top_bit - d * digit_bits < digit_bits ? top_bit - d * digit_bits : digit_bits;
        masks[d] = (uint32_t(1) << bits) - 1;
    }
    std::memset(counts, 0, sizeof(uint32_t) * size_t(digits) * size_t(values));
    for (int32_t p = s; p < e; ++p) {
        const Key key = (*keys)[p];
        for (int d = 0; d < digits; ++d) {
            ++counts[d * values + int32_t((key >> (d * digit_bits)) & masks[d])];
        }
    }
    for (int d = 0; d < digits; ++d) {
        const int shift = d * digit_bits;
        const uint32_t mask = masks[d];
        uint32_t* digit_counts = counts + ptrdiff_t(d) * values;
        if (digit_counts[((*keys)[s] >> shift) & mask] == uint32_t(e - s)) {
            continue;
        }
        MoveByDigit(*keys, *order, s, e, shift, mask, digit_counts, *spare_keys, *spare_order);
        std::swap(*keys, *spare_keys);
        std::swap(*order, *spare_order);
    }
}

/// Sorts Keys[0..m) with Order beside them, stably, by the low key_bits
/// bits. A large sort first moves the keys by their top digit into buckets
/// of about kBucketPlaces, then sorts each bucket by the lower digits, so
/// that those passes run in the cache rather than over the whole arrays;
/// otherwise one pass for each 11 bits over the whole. Either way a digit
/// that every key (of a bucket) shares takes no pass. Needs SpareKeys,
/// SpareOrder and Counts.
template <typename Key>
void SortByCell(SortedWork<Key>* w, int32_t m, int key_bits) {
    const int passes = (key_bits + kDigitBits - 1) / kDigitBits;
    // The top digit's bits: what the other passes leave (1 to 11), and more,
    // up to one digit, for buckets of about kBucketPlaces.
    int top = key_bits - kDigitBits * (passes - 1);
    while (top < kDigitBits && (int64_t(kBucketPlaces) << (top + 1)) <= int64_t(m)) {
        ++top;
    }
    const int low_bits = key_bits - top;
    const int digit_bits = passes > 1 ? (low_bits + passes - 2) / (passes - 1) : 0;
    // Each bucket clears and sums its digits' counts: buckets on average at
    // least as many places as those counts, which bounds that work by m.
    const bool bucketed = passes > 1 && (int64_t(passes - 1) << (top + digit_bits)) <= int64_t(m);
    if (!bucketed) {
        SortRange(&w->Keys, &w->Order, &w->SpareKeys, &w->SpareOrder, 0, m, passes, kDigitBits, key_bits,
                  w->Counts);
        return;
    }
    // The buckets' ends stay in the first kDigitValues counts; the lower
    // digits' counts follow.
    uint32_t* ends = w->Counts;
    uint32_t* counts = w->Counts + kDigitValues;
    const uint32_t top_mask = (uint32_t(1) << top) - 1;
    std::memset(ends, 0, sizeof(uint32_t) * kDigitValues);
    for (int32_t p = 0; p < m; ++p) {
        ++ends[(w->Keys[p] >> low_bits) & top_mask];
    }
    MoveByDigit(w->Keys, w->Order, 0, m, low_bits, top_mask, ends, w->SpareKeys, w->SpareOrder);
    // A bucket whose passes all run ends where the last pass put it; one
    // that skipped some is copied there.
    Key* sorted_keys = (passes - 1) % 2 == 0 ? w->SpareKeys : w->Keys;
    int32_t* sorted_order = (passes - 1) % 2 == 0 ? w->SpareOrder : w->Order;
    int32_t s = 0;
    for (uint32_t bucket = 0; bucket <= top_mask; ++bucket) {
        const int32_t e = int32_t(ends[bucket]);
        if (e > s) {
            Key* keys = w->SpareKeys;
            int32_t* order = w->SpareOrder;
            Key* spare_keys = w->Keys;
            int32_t* spare_order = w->Order;
            SortRange(&keys, &order, &spare_keys, &spare_order, s, e, passes - 1, digit_bits, low_bits, counts);
            if (keys != sorted_keys) {
                std::memcpy(sorted_keys + s, keys + s, sizeof(Key) * size_t(e - s));
                std::memcpy(sorted_order + s, order + s, sizeof(int32_t) * size_t(e - s));
            }
        }
        s = e;
    }
    if (sorted_keys != w->Keys) {
        w->SpareKeys = w->Keys;
        w->SpareOrder = w->Order;
        w->Keys = sorted_keys;
        w->Order = sorted_order;
    }
}

/// Whether the sum over the sorted cells of their population squared is at
/// most kMostCrowding times m; a cell's key is a sorted key shifted right
/// by slice_bits.
template <typename Key>
bool CrowdingWithinBound(const Key* keys, int32_t m, int slice_bits) {
    const int64_t bound = kMostCrowding * int64_t(m);
    int64_t sum = 0;
    for (int32_t s = 0; s < m;) {
        const int32_t e = CellRunEnd(keys, m, s, slice_bits);
        sum += int64_t(e - s) * int64_t(e - s);
        if (sum > bound) {
            return false;
        }
        s = e;
    }
    return true;
}

/// The float test's band for reach, usable while the squares about the
/// reach are normal floats far from overflow. A square of float differences
/// lies within a relative 2^-21 of the exact one (three roundings of at most
/// 2^-24 on each of three non-negative terms, and two sums), and the band
/// lies 2^-19 outside reach.Lower and reach.Upper: what it calls within or
/// out of reach, the exact test calls so too.
FloatBand MakeFloatBand(const ReachTest& reach) {
    constexpr double kLeast = 0x1p-100;
    constexpr double kMost = 0x1p100;
    constexpr double kMargin = 0x1p-19;
    if (!(reach.Lower >= kLeast && reach.Upper <= kMost)) {
        return FloatBand{0.0f, 0.0f, false};
    }
    return FloatBand{float(reach.Lower * (1.0 - kMargin)), float(reach.Upper * (1.0 + kMargin)), true};
}

/// Tests the candidate at sorted place p against the four at places k ..
/// k + 3 (those from stop on masked) in float, and the exact test decides
/// the few the band leaves. Writes (p, place) for each within reach at
/// pairs[count] and returns the new count; pairs has room for four more.
template <typename Key>
inline size_t TestFourInFloat(const SortedWork<Key>& w, int32_t p, int32_t k, int32_t stop, const FloatBand& band,
                              const ReachTest& reach, FoundPair* pairs, size_t count) {
    const float ax = w.X[p], ay = w.Y[p], az = w.Z[p];
#if defined(__SSE2__)
    // The same float operations as below, four lanes at a time.
    const __m128 dx = _mm_sub_ps(_mm_set1_ps(ax), _mm_loadu_ps(w.X + k));
    const __m128 dy = _mm_sub_ps(_mm_set1_ps(ay), _mm_loadu_ps(w.Y + k));
    const __m128 dz = _mm_sub_ps(_mm_set1_ps(az), _mm_loadu_ps(w.Z + k));
    const __m128 square = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
    const int inside = _mm_movemask_ps(_mm_cmple_ps(square, _mm_set1_ps(band.Inside)));
    int near = _mm_movemask_ps(_mm_cmple_ps(square, _mm_set1_ps(band.Outside)));
#else
    int inside = 0;
    int near = 0;
    for (int32_t l = 0; l < 4; ++l) {
        const float dx = ax - w.X[k + l];
        const float dy = ay - w.Y[k + l];
        const float dz = az - w.Z[k + l];
        const float square = dx * dx + dy * dy + dz * dz;
        inside |= int(square <= band.Inside) << l;
        near |= int(square <= band.Outside) << l;
    }
#endif
    const int32_t left = stop - k;
    const int valid = left >= 4 ? 15 : left <= 0 ? 0 : (1 << left) - 1;
    int hits = inside & valid;
    near &= valid & ~inside;
    if (near != 0) {
        // Within a relative 2^-19 of the band of the reach (seldom).
        for (int32_t l = 0; l < 4; ++l) {
            if ((near >> l) & 1) {
                const int exact = WithinReach(ax, ay, az, w.X[k + l], w.Y[k + l], w.Z[k + l], reach) ? 1 : 0;
                hits |= exact << l;
            }
        }
    }
    for (int32_t l = 0; l < 4; ++l) {
        pairs[count] = FoundPair{p, k + l};
        count += size_t((hits >> l) & 1);
    }
    return count;
}

/// The rows of the neighbour walk, which walks units of the keys, either
/// slices or cells (keys shifted right by the slice bits): the units that
/// follow a candidate's own among those within a reach along each axis lie
/// in kRows rows at fixed key offsets. Row 0 is the rest of the candidate's
/// own unit and the units above it along z within a reach; the others are
/// the next cell along y and the three next along x, from a reach below
/// along z to a reach above.
struct WalkRows {
    static constexpr int kRows = 5;
    uint64_t Offset[kRows];
    uint64_t Span[kRows];
};

/// The rows for keys of the given cell bits and unit_bits (the slice bits
/// when walking slices, 0 when walking cells).
WalkRows MakeWalkRows(const int bits[3], int unit_bits) {
    const uint64_t reach = uint64_t(1) << unit_bits;
    const uint64_t stride_y = uint64_t(1) << (bits[2] + unit_bits);
    const uint64_t stride_x = uint64_t(1) << (bits[1] + bits[2] + unit_bits);
    return WalkRows{{0, stride_y - reach, stride_x - stride_y - reach, stride_x - reach, stride_x + stride_y - reach},
                    {reach, 2 * reach, 2 * reach, 2 * reach, 2 * reach}};
}

/// Moves each row's first and end places on to those of the unit key:
/// begin[r] to the first place at or past its first key, end[r] past its
/// last. The kStopKeys keys from keys[m] on are above every key and stop
/// both. Each takes kSteps steps without a branch on how many it needs,
/// then a loop for the rest.
template <int kSteps, typename Key>
inline void MoveRows(const Key* keys, Key key, const WalkRows& rows, int32_t* begin, int32_t* end) {
    static_assert(kSteps <= kStopKeys, "the steps read no further than the stop keys");
    for (int r = 0; r < WalkRows::kRows; ++r) {
        const Key first = Key(key + rows.Offset[r]);
        const Key last = Key(first + rows.Span[r]);
        int32_t b = begin[r];
        int32_t f = end[r];
        // The keys are sorted, so the steps' tests are independent loads.
        int32_t b_steps = 0;
        int32_t f_steps = 0;
        for (int step = 0; step < kSteps; ++step) {
            b_steps += int32_t(keys[b + step] < first);
            f_steps += int32_t(keys[f + step] <= last);
        }
        b += b_steps;
        f += f_steps;
        while (keys[b] < first) {
            ++b;
        }
        while (keys[f] <= last) {
            ++f;
        }
        begin[r] = b;
        end[r] = f;
    }
}

/// The candidates the rows of the first `until` sorted candidates hold, on
/// average over them, walked as rows says.
template <typename Key>
double MeanRowCandidates(const Key* keys, int32_t until, const WalkRows& rows) {
    int32_t begin[WalkRows::kRows] = {};
    int32_t end[WalkRows::kRows] = {};
    int64_t held = 0;
    int32_t s = 0;
    while (s < until) {
        const Key key = keys[s];
        int32_t e = s + 1;
        while (keys[e] == key) {
            ++e;
        }
        MoveRows<kSliceSteps>(keys, key, rows, begin, end);
        for (int r = 0; r < WalkRows::kRows; ++r) {
            held += int64_t(end[r] - begin[r]) * (e - s);
        }
        s = e;
    }
    return s > 0 ? double(held) / double(s) : 0.0;
}

/// Finds every pair of candidates within reach once, walking the units of
/// rows in key order and testing each candidate against the rest of its
/// unit and the rows of units that follow, each row's places kept by a
/// cursor that only moves on. Each pair goes into Pairs as the sorted places
/// of the walked candidate and the other. Tests kLanes
/// candidates at a time, four in float when band is usable. False when
/// Pairs cannot grow, or once the pairs found pass most_pairs.
template <int32_t kLanes, typename Key>
bool FindPairs(SortedWork<Key>* w, int32_t m, const WalkRows& rows, const ReachTest& reach, const FloatBand& band,
               size_t most_pairs) {
    constexpr int kRows = WalkRows::kRows;
    const SquareBand square_band = MakeSquareBand(reach);
    int32_t begin[kRows] = {};
    int32_t end[kRows] = {};
    size_t count = 0;
    const Key* keys = w->Keys;
    // A sixteenth into the walk, Pairs grows to what the pairs found so far
    // foretell for the whole walk, and an eighth more, so that the rest
    // seldom copies them into a larger block.
    int32_t estimate_at = m / 16 > 0 ? m / 16 : 1;
    for (int32_t s = 0; s < m;) {
        if (s >= estimate_at) {
            estimate_at = m;
            const double expected = 1.125 * double(count) * double(m) / double(s);
            if (expected > double(w->PairCapacity) && expected < double(INT32_MAX) &&
                MergeGrow(&w->Pairs, count, size_t(expected))) {
                w->PairCapacity = size_t(expected);
            }
        }
        const Key key = keys[s];
        int32_t e = s + 1;
        while (keys[e] == key) {
            ++e;
        }
        // Rows of slices where four are tested at once, of cells otherwise.
        MoveRows<kLanes == 4 ? kSliceSteps : kCellSteps>(keys, key, rows, begin, end);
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
            const double ax = w->X[p], ay = w->Y[p], az = w->Z[p];
            FoundPair* pairs = w->Pairs;
            for (int r = 0; r < kRows; ++r) {
                const int32_t stop = end[r];
                if (kLanes == 4 && band.Usable) {
                    for (int32_t k = r == 0 ? p + 1 : begin[r]; k < stop; k += 4) {
                        count = TestFourInFloat(*w, p, k, stop, band, reach, pairs, count);
                    }
                    continue;
                }
                // kLanes at a time, those past the row's end masked.
                for (int32_t k = r == 0 ? p + 1 : begin[r]; k < stop; k += kLanes) {
                    for (int32_t l = 0; l < kLanes; ++l) {
                        const float bx = w->X[k + l], by = w->Y[k + l], bz = w->Z[k + l];
                        const double dx = ax - double(bx);
                        const double dy = ay - double(by);
                        const double dz = az - double(bz);
                        const double square = dx * dx + dy * dy + dz * dz;
                        const bool inside = k + l < stop;
                        const bool hit = inside & SquareWithinReach(square, ax, ay, az, bx, by, bz, reach, square_band);
                        pairs[count] = FoundPair{p, k + l};
                        count += size_t(hit);
                    }
                }
            }
        }
        if (count > most_pairs) {
            return false;
        }
        s = e;
    }
    w->PairCount = count;
    return true;
}

/// The bits of a block's vertex numbers for vertex_count vertices.
inline int BlockBits(int32_t vertex_count) {
    int bits = kLeastBlockBits;
    while (bits < 31 && (int64_t(vertex_count - 1) >> bits) >= (int64_t(1) << kMostBlockCountBits)) {
        ++bits;
    }
    return bits;
}

/// Turns each pair FindPairs found from sorted places (the first
/// PlacePairs; those of dense cells after them are vertex numbers already)
/// into vertex numbers, the higher first, and moves the pairs into
/// SparePairs by the block of the higher, ascending. BlockEnds[0..blocks)
/// is left holding where each block's pairs end. Releases Order and Pairs;
/// false when SparePairs cannot be had.
template <typename Key>
bool PartitionPairs(SortedWork<Key>* w, int block_bits, int32_t blocks) {
    uint32_t* ends = w->BlockEnds;
    std::memset(ends, 0, sizeof(uint32_t) * size_t(blocks));
    for (size_t a = 0; a < w->PlacePairs; ++a) {
        w->Pairs[a] = ByVertexNumber(*w, w->Pairs[a]);
        ++ends[w->Pairs[a].One >> block_bits];
    }
    for (size_t a = w->PlacePairs; a < w->PairCount; ++a) {
        ++ends[w->Pairs[a].One >> block_bits];
    }
    ReleaseArray(&w->Order);
    w->SparePairs = static_cast<FoundPair*>(MergeAllocateArray(w->PairCount, sizeof(FoundPair)));
    if (w->SparePairs == nullptr) {
        return false;
    }
    uint32_t start = 0;
    for (int32_t b = 0; b < blocks; ++b) {
        const uint32_t count = ends[b];
        ends[b] = start;
        start += count;
    }
    for (size_t a = 0; a < w->PairCount; ++a) {
        const FoundPair pair = w->Pairs[a];
        w->SparePairs[ends[pair.One >> block_bits]++] = pair;
    }
    ReleaseArray(&w->Pairs);
    return true;
}

/// Settles vertices[0..vertex_count) in index order, as the search grid
/// would: a vertex joins the kept vertex of lowest number among its lower
/// neighbours within reach, and is kept when none is. Fills removed and
/// new_index and returns the removed count, or -1 when the lists of the
/// dense cells cannot grow. A block at a time, its pairs (from
/// PartitionPairs) laid out as a list for each of its vertices in
/// Neighbours (room for the most pairs of a block); whether a vertex is
/// kept is a bit of Kept, so that what the lists look up lies in the cache
/// however far apart the vertices' numbers are. With kDense, a pair of a
/// vertex and ~cell names the dense cell it lies in: it is also settled
/// against that cell's list of kept vertices around, at their positions in
/// vertices, and goes on the lists around when it is kept.
template <bool kDense, typename Key>
int32_t SettleInVertexOrder(SortedWork<Key>* w, const VertexRecord* vertices, int32_t vertex_count, double distance,
                            int block_bits, int32_t blocks, int32_t* new_index, int32_t* removed) {
    const ReachTest reach = MakeReachTest(distance);
    int32_t* first = w->ListFirst;
    uint32_t* kept = w->Kept;
    std::memset(kept, 0, sizeof(uint32_t) * (size_t(vertex_count) / 32 + 1));
    int32_t removed_count = 0;
    for (int32_t b = 0; b < blocks; ++b) {
        const int32_t base = b << block_bits;
        const int32_t size = ListBlockNeighbours(w, b, block_bits, vertex_count);
        for (int32_t k = 0; k < size; ++k) {
            // Masks, not branches: whether a neighbour is kept, and whether
            // it is the lowest so far, are as good as random.
            uint32_t lowest = UINT32_MAX;
            int32_t dense_cell = -1;
            for (int32_t q = first[k]; q < first[k + 1]; ++q) {
                const int32_t neighbour = w->Neighbours[q];
                if (kDense && neighbour < 0) {
                    dense_cell = ~neighbour;
                    continue;
                }
                const uint32_t other = uint32_t(neighbour);
                const uint32_t is_kept = kept[other >> 5] >> (other & 31) & 1u;
                const uint32_t vertex = other | (is_kept - 1u);
                lowest = vertex < lowest ? vertex : lowest;
            }
            const int32_t i = base + k;
            if (kDense && dense_cell >= 0) {
                lowest = LowestKeptAround(*w, dense_cell, vertices[i], reach, lowest);
            }
            const int32_t joins = int32_t(lowest != UINT32_MAX);
            // The vertex joined, lower and kept, has its new index already;
            // vertex 0 stands in, unread, when none is.
            const int32_t joined = int32_t(lowest) & -joins;
            kept[i >> 5] |= uint32_t(1 - joins) << (i & 31);
            removed[i] = joins;
            new_index[i] = joins != 0 ? new_index[joined] : i - removed_count;
            removed_count += joins;
            if (kDense && dense_cell >= 0 && joins == 0 && !KeepDense(w, dense_cell, i, vertices[i])) {
                return -1;
            }
        }
    }
    return removed_count;
}

/// The key layout of the candidates at this distance; false when they span
/// too many cells or there are none.
bool LayKeys(const VertexRecord* vertices, int32_t vertex_count, double distance, KeyLayout* layout) {
    layout->Inverse = CellInverse(distance);
    if (layout->Inverse == 0.0 ||
        !CellSpan(vertices, vertex_count, layout->Inverse, layout->Low, layout->Bits, &layout->Candidates) ||
        layout->Candidates == 0) {
        return false;
    }
    // The slices take the bits the sort's passes leave, and none that would
    // take 32-bit keys past 31 bits.
    const int cell_bits = layout->Bits[0] + layout->Bits[1] + layout->Bits[2];
    const int pass_bits = (cell_bits + kDigitBits - 1) / kDigitBits * kDigitBits;
    int slice_bits = pass_bits - cell_bits;
    slice_bits = slice_bits < kMostSliceBits ? slice_bits : kMostSliceBits;
    slice_bits = slice_bits < kMostKeyBits - cell_bits ? slice_bits : kMostKeyBits - cell_bits;
    if (cell_bits <= kMostNarrowKeyBits && cell_bits + slice_bits > kMostNarrowKeyBits) {
        slice_bits = kMostNarrowKeyBits - cell_bits;
    }
    layout->SliceBits = slice_bits;
    return true;
}

/// Whether the layout's keys fit in 32-bit keys.
inline bool NarrowKeys(const KeyLayout& layout) {
    return layout.Bits[0] + layout.Bits[1] + layout.Bits[2] + layout.SliceBits <= kMostNarrowKeyBits;
}

/// What the pairs are found for: settling by blocks without Middle point,
/// where crowded cells are set apart; the few pairs with Middle point, whose
/// moves look up the keys; or, with Middle point where many join, the pairs
/// within the wider reach (WideReach), settled by blocks.
enum class PairsFor { Blocks, FewMiddle, WideMiddle };

/// Finds every pair of candidates within distance, for the candidates
/// layout describes: their keys, the sort, the positions by sorted place and
/// the walk, which leaves the pairs in Pairs. False when some storage cannot
/// be had, the candidates crowd their cells beyond the bound with Middle
/// point (without it the dense cells are set apart), or, with Middle point,
/// more than a kMiddlePairShare-th of them pair within reach (FewMiddle) or
/// more than kMostWidePairs a candidate within the wider reach (WideMiddle).
/// The keys stay for SettleInIndexOrder with FewMiddle and pairs found;
/// otherwise they are released.
template <typename Key>
bool FindCandidatePairs(SortedWork<Key>* w, const VertexRecord* vertices, int32_t vertex_count, double distance,
                      const KeyLayout& layout, PairsFor purpose) {
    const bool middle_point = purpose != PairsFor::Blocks;
    const double inverse = layout.Inverse;
    const int32_t* low = layout.Low;
    const int* bits = layout.Bits;
    const int slice_bits = layout.SliceBits;
    int32_t m = layout.Candidates;
    const size_t count = size_t(m);
    w->Keys = static_cast<Key*>(MergeAllocateArray(count + kStopKeys, sizeof(Key)));
    w->SpareKeys = static_cast<Key*>(MergeAllocateArray(count + kStopKeys, sizeof(Key)));
    w->Order = static_cast<int32_t*>(MergeAllocateArray(count, sizeof(int32_t)));
    w->SpareOrder = static_cast<int32_t*>(MergeAllocateArray(count, sizeof(int32_t)));
    w->Counts = static_cast<uint32_t*>(MergeAllocateArray(size_t(kMostPasses) * kDigitValues, sizeof(uint32_t)));
    if (w->Keys == nullptr || w->SpareKeys == nullptr || w->Order == nullptr || w->SpareOrder == nullptr ||
        w->Counts == nullptr) {
        return false;
    }
    const int cell_bits = bits[0] + bits[1] + bits[2];
    const int shift_x = bits[1] + bits[2] + slice_bits;
    const int shift_y = bits[2] + slice_bits;
    int32_t p = 0;
    for (int32_t i = 0; i < vertex_count; ++i) {
        const VertexRecord& v = vertices[i];
        if (!IsGridCandidate(v)) {
            continue;
        }
        int32_t cell[3] = {};
        CellOf(v, inverse, cell);  // within the span, as CellSpan found
        w->Keys[p] = Key(Key(uint32_t(cell[0] - low[0])) << shift_x | Key(uint32_t(cell[1] - low[1])) << shift_y |
                         Key(uint32_t(cell[2] - low[2])) << slice_bits | SliceOf(v.Z, inverse, cell[2], slice_bits));
        w->Order[p] = i;
        ++p;
    }
    SortByCell(w, m, cell_bits + slice_bits);
    ReleaseArray(&w->SpareKeys);
    ReleaseArray(&w->SpareOrder);
    ReleaseArray(&w->Counts);
    // Without Middle point the candidates of crowded cells can be set apart
    // (their cells then hold at most kDensePopulation each, within bound).
    if (!CrowdingWithinBound(w->Keys, m, slice_bits) &&
        (middle_point || !SplitDenseCells(w, vertices, &m, slice_bits))) {
        return false;
    }
    for (int32_t q = m; q < m + kStopKeys; ++q) {
        w->Keys[q] = Key(~Key(0));
    }

    // The positions end with kMostLanes of padding, which the walk's masked
    // lanes read.
    w->X = static_cast<float*>(MergeAllocateArray(count + kMostLanes, sizeof(float)));
    w->Y = static_cast<float*>(MergeAllocateArray(count + kMostLanes, sizeof(float)));
    w->Z = static_cast<float*>(MergeAllocateArray(count + kMostLanes, sizeof(float)));
    if (w->X == nullptr || w->Y == nullptr || w->Z == nullptr) {
        return false;
    }
    for (int32_t q = m; q < m + kMostLanes; ++q) {
        w->X[q] = w->Y[q] = w->Z[q] = 0.0f;
    }
    constexpr int32_t kGatherAhead = 48;
    for (int32_t q = 0; q < m; ++q) {
        if (q + kGatherAhead < m) {
            __builtin_prefetch(&vertices[w->Order[q + kGatherAhead]]);
        }
        const VertexRecord& v = vertices[w->Order[q]];
        w->X[q] = v.X;
        w->Y[q] = v.Y;
        w->Z[q] = v.Z;
    }

    // The block grows as the walk needs; where the pairs are to be few
    // (FewMiddle) it starts small.
    const size_t most_pairs = purpose == PairsFor::FewMiddle    ? count / kMiddlePairShare
                              : purpose == PairsFor::WideMiddle ? count * kMostWidePairs
                                                                : SIZE_MAX;
    w->PairCapacity = purpose == PairsFor::FewMiddle ? kFirstPairRoom : count * 2;
    w->Pairs = static_cast<FoundPair*>(MergeAllocateArray(w->PairCapacity, sizeof(FoundPair)));
    if (w->Pairs == nullptr) {
        return false;
    }
    // Where the rows of slices hold several candidates each (a filled
    // volume's), they are tested four at a time; rows of one or none (a
    // line's, a sheet's) are walked by cells, one candidate at a time, which
    // moves the rows once a cell rather than once a slice.
    const ReachTest reach = MakeReachTest(distance);
    const FloatBand band = MakeFloatBand(reach);
    const WalkRows by_slices = MakeWalkRows(bits, slice_bits);
    const double mean = MeanRowCandidates(w->Keys, m < kLaneSample ? m : kLaneSample, by_slices);
    bool walked = false;
    if (mean >= kFourLanesFrom) {
        w->UnitBits = slice_bits;
        walked = FindPairs<kMostLanes>(w, m, by_slices, reach, band, most_pairs);
    } else {
        // Cells as keys: a shift in every step of the rows would cost more,
        // in 32 bits most, than this pass.
        for (int32_t p = 0; p < m; ++p) {
            w->Keys[p] >>= slice_bits;
        }
        w->UnitBits = 0;
        walked = FindPairs<1>(w, m, MakeWalkRows(bits, 0), reach, band, most_pairs);
    }
    if (!walked) {
        return false;
    }
    w->PlacePairs = w->PairCount;
    if (w->DenseCellCount > 0) {
        if (!FindDensePairs(w, layout, m, distance)) {
            return false;
        }
        ReleaseArray(&w->DensePoints);
        ReleaseArray(&w->DenseFirst);
        ReleaseArray(&w->DenseCells);
    }
    // The pass with Middle point looks up moved vertices' neighbours in the
    // keys and positions; settling by blocks needs only the pairs.
    if (purpose != PairsFor::FewMiddle || w->PairCount == 0) {
        ReleaseArray(&w->Keys);
        ReleaseArray(&w->X);
        ReleaseArray(&w->Y);
        ReleaseArray(&w->Z);
    }
    return true;
}

/// DecideSortedMerges for keys of type Key: finds the pairs
/// (FindCandidatePairs) within walk_distance, distance itself but for
/// WideMiddle, and settles them in index order, by blocks
/// (SettleInVertexOrder, or SettleAgainstWideLists for WideMiddle) or,
/// with FewMiddle, against lists that follow the moves
/// (SettleInIndexOrder); fills removed and new_index and returns the
/// removed count, or -1 when it declines, everything released either way.
template <typename Key>
int32_t DecideWithKeys(VertexRecord* vertices, int32_t vertex_count, double distance, double walk_distance,
                       const KeyLayout& layout, PairsFor purpose, int32_t* new_index, int32_t* removed) {
    SortedWork<Key> work{};
    if (!FindCandidatePairs(&work, vertices, vertex_count, walk_distance, layout, purpose)) {
        ReleaseSortedWork(&work);
        return -1;
    }
    if (purpose == PairsFor::FewMiddle && work.PairCount > 0) {
        const int32_t removed_count =
            SettleInIndexOrder(&work, vertices, vertex_count, distance, layout, new_index, removed);
        ReleaseSortedWork(&work);
        return removed_count;
    }
    if (work.PairCount == 0) {
        ReleaseSortedWork(&work);
        KeepEveryVertex(vertex_count, new_index, removed);
        return 0;
    }
    const int block_bits = BlockBits(vertex_count);
    const int32_t blocks = int32_t((int64_t(vertex_count) + (int64_t(1) << block_bits) - 1) >> block_bits);
    work.BlockEnds = static_cast<uint32_t*>(MergeAllocateArray(size_t(blocks), sizeof(uint32_t)));
    if (work.BlockEnds == nullptr || !PartitionPairs(&work, block_bits, blocks)) {
        ReleaseSortedWork(&work);
        return -1;
    }
    // A block's lists at a time: room for the most pairs of one.
    uint32_t most_block_pairs = 0;
    for (int32_t b = 0; b < blocks; ++b) {
        const uint32_t pairs = work.BlockEnds[b] - (b > 0 ? work.BlockEnds[b - 1] : 0);
        most_block_pairs = pairs > most_block_pairs ? pairs : most_block_pairs;
    }
    work.Neighbours = static_cast<int32_t*>(MergeAllocateArray(most_block_pairs, sizeof(int32_t)));
    work.ListFirst = static_cast<int32_t*>(MergeAllocateArray((size_t(1) << block_bits) + 1, sizeof(int32_t)));
    if (purpose == PairsFor::WideMiddle) {
        work.JoinedTo = static_cast<int32_t*>(MergeAllocateArray(size_t(vertex_count), sizeof(int32_t)));
    } else {
        work.Kept = static_cast<uint32_t*>(MergeAllocateArray(size_t(vertex_count) / 32 + 1, sizeof(uint32_t)));
    }
    if (work.Neighbours == nullptr || work.ListFirst == nullptr || (work.Kept == nullptr && work.JoinedTo == nullptr)) {
        ReleaseSortedWork(&work);
        return -1;
    }
    const int32_t removed_count =
        purpose == PairsFor::WideMiddle
            ? SettleAgainstWideLists(&work, vertices, vertex_count, distance, block_bits, blocks, new_index, removed)
        : work.DenseCellCount > 0
            ? SettleInVertexOrder<true>(&work, vertices, vertex_count, distance, block_bits, blocks, new_index, removed)
            : SettleInVertexOrder<false>(&work, vertices, vertex_count, distance, block_bits, blocks, new_index,
                                         removed);
    ReleaseSortedWork(&work);
    return removed_count;
}

}  // namespace

int32_t DecideSortedMerges(VertexRecord* vertices, int32_t vertex_count, double distance, bool middle_point,
                           int32_t* new_index, int32_t* removed, bool many_join) {
    const PairsFor purpose = !middle_point ? PairsFor::Blocks : many_join ? PairsFor::WideMiddle : PairsFor::FewMiddle;
    const double walk_distance =
        purpose == PairsFor::WideMiddle ? WideReach(vertices, vertex_count, distance) : distance;
    KeyLayout layout{};
    if (!LayKeys(vertices, vertex_count, walk_distance, &layout)) {
        return -1;
    }
    return NarrowKeys(layout) ? DecideWithKeys<uint32_t>(vertices, vertex_count, distance, walk_distance, layout,
                                                         purpose, new_index, removed)
                              : DecideWithKeys<uint64_t>(vertices, vertex_count, distance, walk_distance, layout,
                                                         purpose, new_index, removed);
}
