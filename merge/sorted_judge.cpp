// Whether a mesh takes the sorted merge (sorted_merge.h): the judge of
// order, and the samples of how crowded its cells are and how many of its
// vertices pair within reach.
#include <cmath>
#include <cstring>

#include "key_hash.h"
#include "merge_allocator.h"
#include "point_grid.h"
#include "reach_test.h"
#include "sorted_internal.h"
#include "sorted_merge.h"

using namespace sorted_merge_internal;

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
constexpr double kSampleExtentCells = 8.0;
// In file order the grid's queries find their lines in the cache, and it
// tests only kept vertices: a welded soup, whose copies of a vertex lie a
// few places apart in the file, is the grid's. Where nothing much joins the
// grid holds every vertex, and the sorted merge pays there too. So each
// candidate of a window is tested against the kNearBack before it, and a
// mesh in file order is only taken when at most one step in kMostNearShare
// finds one within reach (and the samples below agree).
constexpr int32_t kNearBack = 8;
constexpr int32_t kMostNearShare = 64;

// The sample that judges how crowded the cells one reach wide are: every
// (n / kCrowdSample)-th vertex, whose cells are counted in a seeded table of
// twice as many slots (probes stop after kCrowdProbes). The cells of a mesh
// in no order hold, on average over its candidates, more than
// kMostMeanCrowd others beside each when the sample's pairs sharing a cell
// pass kMostMeanCrowd / 2 times the sample's size squared over n. Then the
// grid, which tests only kept vertices, is the faster (a welded soup whose
// vertices were shuffled keeps about one in six; in 32 bits the sort costs
// more than the grid's queries there, measured when its keys were all 64
// bits wide).
constexpr int32_t kCrowdSample = 8192;
constexpr uint32_t kCrowdProbes = 32;
constexpr int64_t kMostMeanCrowd = 3;
// With Middle point where many join, the cells of the wider reach of a
// mesh in no order may hold on average kMostMeanCrowd others beside each
// candidate too, judged on samples as CellsLookCrowded takes one until they
// share kWidePairs pairs of a cell, or kWideSamples of them, so that the
// estimate is within a few per cent (a sample of s shares about s^2 / 2n
// times the crowding, 24 for a cloud of 2.6M vertices). A random cloud of
// one point a cubic reach holds 1.8, and the lists there cost 20% less than
// the grid's queries, which test only kept vertices; spaced 0.9 reaches
// apart it holds 2.6 (the lists 7% less), 0.8 apart 3.4 (16% more).
constexpr int32_t kWideSamples = 8;
constexpr int64_t kWidePairs = 512;
// Without Middle point, past a mean crowding of kSplitCrowd, the sorted
// merge sets the candidates of crowded cells apart, which pays where the
// crowding lies in cells of many candidates (clusters), not where it is
// spread over cells of a few each (a welded soup: about six copies of each
// vertex). So a mesh that crowded is still taken where at least one
// sampled candidate in kLeastClusteredShare lies in a cell of
// kClusteredPopulation or more, counted by a pass over every
// (stride / kClusterPassDensity)-th vertex, whose hits in a cell times that
// step estimate its population.
constexpr int64_t kSplitCrowd = 8;
constexpr int32_t kClusteredPopulation = 48;
constexpr int64_t kLeastClusteredShare = 64;
constexpr int32_t kClusterPassDensity = 16;
// ... but over at most every kLeastPassStep-th vertex: a small mesh that
// the test turns down pays a quarter of a pass, not a whole one.
constexpr int32_t kLeastPassStep = 4;
// ... where the rest, outside those cells, hold at most kMostRestCrowd
// others beside each on average (a welded soup with a few crowded spots
// stays the grid's), and are at least half the sample: where most lie in
// the clustered cells, few are kept, and the grid finds them in the cache
// (a cube of points all within reach of each other merges in 31 ns a
// vertex with the grid, 42 set apart).
constexpr int64_t kMostRestCrowd = 4;

/// The first vertex of window w of the order sample: the windows spread
/// evenly from the start of the array to its end.
inline int32_t WindowStart(int32_t vertex_count, int32_t w) {
    return int32_t(int64_t(vertex_count - kSampleWindow) * w / (kSampleWindows - 1));
}

/// The step between the vertices both samples take: every one up to
/// kCrowdSample of them, else every (n / kCrowdSample)-th.
inline int32_t SampleStride(int32_t vertex_count) {
    return vertex_count > kCrowdSample ? vertex_count / kCrowdSample : 1;
}

/// A cell of the crowding sample: its numbers and how many sampled vertices
/// it holds (0 for an empty slot).
struct SampledCell {
    int32_t X, Y, Z;
    int32_t Count;
};

/// The slot of the sample's table holding cell, or kSlots when none does
/// within kCrowdProbes; with kInsert, an empty slot there takes the cell
/// (with a count of 0). Inlined: the sample's loop pays for a call.
template <bool kInsert, uint32_t kSlots, int kSlotBits>
__attribute__((always_inline)) inline uint32_t SampledCellSlot(SampledCell* table, const KeyHash& hash,
                                                               const int32_t cell[3]) {
    uint32_t slot = HashKeys(hash, uint32_t(cell[0]), uint32_t(cell[1]), uint32_t(cell[2])) >> (32 - kSlotBits);
    for (uint32_t probe = 0; probe < kCrowdProbes; ++probe, slot = (slot + 1) & (kSlots - 1)) {
        SampledCell& c = table[slot];
        if (c.Count == 0) {
            if (kInsert) {
                c = SampledCell{cell[0], cell[1], cell[2], 0};
                return slot;
            }
            return kSlots;
        }
        if (c.X == cell[0] && c.Y == cell[1] && c.Z == cell[2]) {
            return slot;
        }
    }
    return kSlots;
}

/// Counts the candidates among every stride-th of vertices[0..vertex_count)
/// from first into the (empty) table by their cells 1 / inverse wide, adds
/// how many it counted to *sampled, and returns the pairs of them that share
/// a cell.
template <uint32_t kSlots, int kSlotBits>
int64_t SampleCellPairs(const VertexRecord* vertices, int32_t vertex_count, double inverse, int32_t first,
                        int32_t stride, SampledCell* table, const KeyHash& hash, int64_t* sampled) {
    int64_t pairs = 0;
    for (int32_t i = first; i < vertex_count; i += stride) {
        int32_t cell[3];
        if (!IsGridCandidate(vertices[i]) || !CellOf(vertices[i], inverse, cell)) {
            continue;
        }
        ++*sampled;
        const uint32_t slot = SampledCellSlot<true, kSlots, kSlotBits>(table, hash, cell);
        if (slot < kSlots) {
            pairs += table[slot].Count;
            ++table[slot].Count;
        }
    }
    return pairs;
}

/// Whether at least one in kLeastClusteredShare of the sampled candidates
/// (sampled of them, every stride-th vertex, their cells in table) lies in
/// a cell of kClusteredPopulation candidates or more, as a pass over every
/// (stride / kClusterPassDensity)-th vertex (every kLeastPassStep-th at
/// least) estimates, and the others are at least half of them and their
/// cells hold at most kMostRestCrowd others beside each on average; false
/// too when its counts cannot be had.
template <uint32_t kSlots, int kSlotBits>
bool CrowdingIsClustered(const VertexRecord* vertices, int32_t vertex_count, double inverse, SampledCell* table,
                         const KeyHash& hash, int32_t stride, int64_t sampled) {
    int32_t* hits = static_cast<int32_t*>(MergeAllocateArray(kSlots, sizeof(int32_t)));
    if (hits == nullptr) {
        return false;
    }
    std::memset(hits, 0, sizeof(int32_t) * kSlots);
    const int32_t step = stride / kClusterPassDensity > kLeastPassStep ? stride / kClusterPassDensity : kLeastPassStep;
    for (int32_t i = 0; i < vertex_count; i += step) {
        int32_t cell[3];
        if (!IsGridCandidate(vertices[i]) || !CellOf(vertices[i], inverse, cell)) {
            continue;
        }
        const uint32_t slot = SampledCellSlot<false, kSlots, kSlotBits>(table, hash, cell);
        if (slot < kSlots) {
            ++hits[slot];
        }
    }
    // The sampled candidates of the clustered cells, and the pairs sharing
    // a cell among the rest.
    int64_t clustered = 0;
    int64_t rest_pairs = 0;
    for (uint32_t slot = 0; slot < kSlots; ++slot) {
        const int64_t count = table[slot].Count;
        if (int64_t(hits[slot]) * step >= kClusteredPopulation) {
            clustered += count;
        } else {
            rest_pairs += count * (count - 1) / 2;
        }
    }
    MergeRelease(hits);
    // The rest, rest of the n vertices as the sample has them, share about
    // (rest^2 / 2 (n rest / sampled)) times their mean crowding.
    const int64_t rest = sampled - clustered;
    return clustered * kLeastClusteredShare >= sampled && rest * 2 >= sampled &&
           double(rest_pairs) * 2.0 * double(vertex_count) * double(rest) <=
               double(kMostRestCrowd) * double(rest) * double(rest) * double(sampled);
}

/// Whether the cells one reach wide (1 / inverse) of the candidates among
/// vertices[0..vertex_count) look crowded on a sample of them, as
/// kMostMeanCrowd says, and, with clusters_pay, the crowding does not lie
/// in cells of kClusteredPopulation or more; false too when the sample's
/// table cannot be had.
bool CellsLookCrowded(const VertexRecord* vertices, int32_t vertex_count, double inverse, bool clusters_pay) {
    const int32_t stride = SampleStride(vertex_count);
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
    const int64_t pairs =
        SampleCellPairs<kSlots, kSlotBits>(vertices, vertex_count, inverse, 0, stride, table, hash, &sampled);
    // A sample of s of the n vertices shares about (s^2 / 2n) times the mean
    // crowding among its pairs.
    const int64_t crowding = pairs * 2 * int64_t(vertex_count);
    bool crowded = crowding > kMostMeanCrowd * sampled * sampled;
    if (clusters_pay && crowding > kSplitCrowd * sampled * sampled) {
        crowded = !CrowdingIsClustered<kSlots, kSlotBits>(vertices, vertex_count, inverse, table, hash, stride,
                                                          sampled);
    }
    MergeRelease(table);
    return crowded;
}

/// Whether the cells 1 / inverse wide look crowded as CellsLookCrowded
/// judges them, on its samples, each offset by a vertex from the one
/// before, until they share kWidePairs pairs or kWideSamples were taken;
/// false too when the table cannot be had.
bool WideCellsLookCrowded(const VertexRecord* vertices, int32_t vertex_count, double inverse) {
    const int32_t stride = SampleStride(vertex_count);
    constexpr uint32_t kSlots = 2 * kCrowdSample;
    constexpr int kSlotBits = 14;
    SampledCell* table = static_cast<SampledCell*>(MergeAllocateArray(kSlots, sizeof(SampledCell)));
    if (table == nullptr) {
        return false;
    }
    KeyHash hash;
    uint32_t seed = FreshHashSeed(&hash);
    DrawKeyHash(&hash, &seed);
    int64_t sampled = 0;
    int64_t pairs = 0;
    int64_t squares = 0;
    for (int32_t first = 0; first < kWideSamples && first < stride && pairs < kWidePairs; ++first) {
        std::memset(table, 0, sizeof(SampledCell) * kSlots);
        int64_t here = 0;
        pairs += SampleCellPairs<kSlots, kSlotBits>(vertices, vertex_count, inverse, first, stride, table, hash, &here);
        sampled += here;
        squares += here * here;
    }
    MergeRelease(table);
    // As in CellsLookCrowded, over the samples together.
    return pairs * 2 * int64_t(vertex_count) > kMostMeanCrowd * squares || sampled == 0;
}

/// A candidate of the pair sample: its position, and the sample's next
/// candidate in the same slot (-1 for none).
struct SampledPoint {
    float X, Y, Z;
    int32_t Next;
};

/// Whether the candidates of a sample, taken as CellsLookCrowded takes its
/// own, show more pairs within reach (distance) than the merge with Middle
/// point takes: the sample of s of the n vertices holds about (s / n)^2 of
/// the pairs, and the merge takes at most a kMiddlePairShare-th of the
/// candidates; this judge, half that. True too when the sample's storage
/// cannot be had. Sampled candidates are hashed by cells two reaches wide
/// (1 / inverse is one reach), so that what lies within reach of one lies
/// in its own cell or the next toward it along each axis: each is tested
/// against those before it in the slots of those 8 cells, at most
/// kCrowdProbes of each.
bool SampleShowsManyPairs(const VertexRecord* vertices, int32_t vertex_count, double distance, double inverse) {
    const int32_t stride = SampleStride(vertex_count);
    const int32_t most_sampled = (vertex_count + stride - 1) / stride;
    // At least twice as many slots as sampled candidates (fewer than
    // 2 * kCrowdSample).
    constexpr int kSlotBits = 15;
    constexpr uint32_t kSlots = 1u << kSlotBits;
    static_assert(kSlots >= 4 * kCrowdSample, "twice the most candidates sampled");
    // Pairs of the sample the merge takes, at most: n / (2 * share) pairs in
    // the mesh, (s / n)^2 of them in the sample (s the most sampled).
    const double sampled_share = double(most_sampled) / double(vertex_count);
    const int64_t most_pairs = int64_t(double(vertex_count) / (2.0 * kMiddlePairShare) * sampled_share * sampled_share);
    SampledPoint* sampled = static_cast<SampledPoint*>(MergeAllocateArray(size_t(most_sampled), sizeof(SampledPoint)));
    int32_t* heads = static_cast<int32_t*>(MergeAllocateArray(kSlots, sizeof(int32_t)));
    int64_t pairs = sampled == nullptr || heads == nullptr ? INT64_MAX : 0;
    if (pairs == 0) {
        for (uint32_t slot = 0; slot < kSlots; ++slot) heads[slot] = -1;
    }
    KeyHash hash;
    uint32_t seed = FreshHashSeed(&hash);
    DrawKeyHash(&hash, &seed);
    const ReachTest reach = MakeReachTest(distance);
    const double half_inverse = 0.5 * inverse;
    int32_t count = 0;
    for (int32_t i = 0; pairs <= most_pairs && i < vertex_count; i += stride) {
        const VertexRecord& v = vertices[i];
        int32_t cell[3];
        if (!IsGridCandidate(v) || !CellOf(v, half_inverse, cell)) {
            continue;
        }
        // The next cell toward the candidate along each axis. A rounding
        // that picks the other only costs a pair the sample then misses.
        const float p[3] = {v.X, v.Y, v.Z};
        int32_t toward[3];
        for (int a = 0; a < 3; ++a) {
            toward[a] = double(p[a]) * half_inverse - double(cell[a]) < 0.5 ? -1 : 1;
        }
        for (int32_t n = 0; n < 8; ++n) {
            const uint32_t slot = HashKeys(hash, uint32_t(cell[0] + (n & 1) * toward[0]),
                                           uint32_t(cell[1] + (n >> 1 & 1) * toward[1]),
                                           uint32_t(cell[2] + (n >> 2) * toward[2])) >>
                                  (32 - kSlotBits);
            uint32_t probes = 0;
            for (int32_t q = heads[slot]; q >= 0 && probes < kCrowdProbes; q = sampled[q].Next, ++probes) {
                pairs += WithinReach(v.X, v.Y, v.Z, sampled[q].X, sampled[q].Y, sampled[q].Z, reach) ? 1 : 0;
            }
        }
        const uint32_t home = HashKeys(hash, uint32_t(cell[0]), uint32_t(cell[1]), uint32_t(cell[2])) >> (32 - kSlotBits);
        sampled[count] = SampledPoint{v.X, v.Y, v.Z, heads[home]};
        heads[home] = count;
        ++count;
    }
    MergeRelease(sampled);
    MergeRelease(heads);
    return pairs > most_pairs;
}

}  // namespace

bool SortedMergePays(const VertexRecord* vertices, int32_t vertex_count, double distance, bool middle_point,
                     bool* many_join) {
    *many_join = false;
    if (vertex_count < kLeastVertices) {
        return false;
    }
    double inverse = 1.0 / (distance * kSampleCellReaches);
    if (!(inverse > 0.0 && inverse < HUGE_VAL)) {
        return false;
    }
    // A mesh only a few of those cells wide (a small one, or one far wider
    // reach) is judged on cells of an eighth of the windows' widest extent,
    // so that its steps in no order still jump.
    float least[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF};
    float most[3] = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
    for (int32_t w = 0; w < kSampleWindows; ++w) {
        const int32_t start = WindowStart(vertex_count, w);
        for (int32_t i = start; i < start + kSampleWindow; ++i) {
            const VertexRecord& v = vertices[i];
            if (!IsGridCandidate(v)) {
                continue;
            }
            const float p[3] = {v.X, v.Y, v.Z};
            for (int a = 0; a < 3; ++a) {
                least[a] = p[a] < least[a] ? p[a] : least[a];
                most[a] = p[a] > most[a] ? p[a] : most[a];
            }
        }
    }
    double widest = 0.0;
    for (int a = 0; a < 3; ++a) {
        const double extent = double(most[a]) - double(least[a]);
        widest = extent > widest ? extent : widest;
    }
    const double narrower = kSampleExtentCells / widest;
    if (narrower > inverse && narrower < HUGE_VAL) {
        inverse = narrower;
    }
    int32_t steps = 0;
    int32_t jumps = 0;
    int32_t near = 0;
    const ReachTest reach = MakeReachTest(distance);
    for (int32_t w = 0; w < kSampleWindows; ++w) {
        const int32_t start = WindowStart(vertex_count, w);
        // The last kNearBack candidates of the window, the latest at back.
        float back[kNearBack][3] = {};
        int32_t backs = 0;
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
            // Once past what any count of steps allows, the tests stop: a
            // welded soup shows that within its first window.
            bool within = false;
            const bool still_open = int64_t(near) * kMostNearShare <= int64_t(kSampleWindows) * kSampleWindow;
            for (int32_t b = 0; still_open && b < backs && b < kNearBack; ++b) {
                within = within || WithinReach(v.X, v.Y, v.Z, back[b][0], back[b][1], back[b][2], reach);
            }
            near += within ? 1 : 0;
            float* slot = back[backs % kNearBack];
            slot[0] = v.X;
            slot[1] = v.Y;
            slot[2] = v.Z;
            ++backs;
        }
    }
    if (steps == 0) {
        return false;
    }
    const bool in_no_order = jumps * 2 > steps;
    if (!in_no_order && int64_t(near) * kMostNearShare > steps) {
        return false;
    }
    const double cell_inverse = CellInverse(distance);
    if (cell_inverse == 0.0 || CellsLookCrowded(vertices, vertex_count, cell_inverse, in_no_order && !middle_point)) {
        return false;
    }
    // In file order, and with Middle point, only where few vertices join...
    if ((in_no_order && !middle_point) || !SampleShowsManyPairs(vertices, vertex_count, distance, cell_inverse)) {
        return true;
    }
    // ... or, with Middle point in no order, on the lists of the wider reach
    // where its cells do not crowd either.
    if (!in_no_order) {
        return false;
    }
    // The rounding WideReach adds changes the cells' width by far less than
    // the sample's spread.
    const double wide_inverse = CellInverse(kWideReaches * distance);
    if (wide_inverse == 0.0 || WideCellsLookCrowded(vertices, vertex_count, wide_inverse)) {
        return false;
    }
    *many_join = true;
    return true;
}
