// The sorted merge without Middle point where cells crowd (sorted_internal.h):
// the candidates of dense cells apart from the walk, paired only with the
// others, and settled against the kept vertices of the dense cells around.
#include <cstring>

#include "sorted_internal.h"

namespace sorted_merge_internal {

namespace {

constexpr size_t kFirstKeptChunks = 1024;

/// A cell key's three fields (cell numbers less the layout's Low), x first.
template <typename Key>
void CellFields(Key cell, const int bits[3], uint32_t fields[3]) {
    fields[2] = uint32_t(cell & ((Key(1) << bits[2]) - 1));
    fields[1] = uint32_t((cell >> bits[2]) & ((Key(1) << bits[1]) - 1));
    fields[0] = uint32_t(cell >> (bits[1] + bits[2]));
}

/// The first place from on (0 to m) whose key is not below key, or m, when
/// every key before from is below key: from from in steps that double, then
/// by halves.
template <typename Key>
int32_t FirstPlaceOnFrom(const Key* keys, int32_t m, Key key, int32_t from) {
    if (from >= m || !(keys[from] < key)) {
        return from;
    }
    // keys[low] < key <= keys[high], keys[m] above every key.
    int64_t low = from;
    int64_t high = from + 1;
    for (int64_t step = 1; high < m && keys[high] < key; step *= 2) {
        low = high;
        high = low + step;
    }
    high = high < m ? high : m;
    while (high - low > 1) {
        const int64_t middle = low + (high - low) / 2;
        if (keys[middle] < key) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return int32_t(high);
}

/// Lists the dense cells around each dense cell, itself among them, in
/// Around; false when the storage cannot be had.
template <typename Key>
bool LinkDenseCells(SortedWork<Key>* w, const KeyLayout& layout) {
    const size_t cells = size_t(w->DenseCellCount);
    w->AroundFirst = static_cast<int32_t*>(MergeAllocateArray(cells + 1, sizeof(int32_t)));
    w->Around = static_cast<int32_t*>(MergeAllocateArray(cells * 27, sizeof(int32_t)));
    if (w->AroundFirst == nullptr || w->Around == nullptr) {
        return false;
    }
    const int* bits = layout.Bits;
    const Key* keys = w->DenseCells;
    const int32_t dense = w->DenseCellCount;
    // The cells come in key order, and so do their neighbours at each of
    // the 27 offsets: a cursor for each only moves on.
    int32_t cursors[27] = {};
    int32_t count = 0;
    for (int32_t d = 0; d < dense; ++d) {
        w->AroundFirst[d] = count;
        uint32_t f[3];
        CellFields(keys[d], bits, f);
        // Fields are at least 1 (Low is the lowest cell less one), so the
        // cell below never wraps; one above the highest passes no dense
        // cell's key.
        int o = 0;
        for (uint32_t x = f[0] - 1; x <= f[0] + 1; ++x) {
            for (uint32_t y = f[1] - 1; y <= f[1] + 1; ++y) {
                for (uint32_t z = f[2] - 1; z <= f[2] + 1; ++z, ++o) {
                    const Key key = Key(Key(x) << (bits[1] + bits[2])) + Key(Key(y) << bits[2]) + Key(z);
                    const int32_t at = FirstPlaceOnFrom(keys, dense, key, cursors[o]);
                    cursors[o] = at;
                    if (at < dense && keys[at] == key) {
                        w->Around[count++] = at;
                    }
                }
            }
        }
    }
    w->AroundFirst[w->DenseCellCount] = count;
    return true;
}

}  // namespace

template <typename Key>
bool SplitDenseCells(SortedWork<Key>* w, const VertexRecord* vertices, int32_t* m, int slice_bits) {
    Key* const keys = w->Keys;
    int32_t* const order = w->Order;
    int32_t cells = 0;
    int32_t dense = 0;
    for (int32_t s = 0; s < *m;) {
        const int32_t e = CellRunEnd(keys, *m, s, slice_bits);
        if (e - s > kDensePopulation) {
            ++cells;
            dense += e - s;
        }
        s = e;
    }
    w->DensePoints = static_cast<DensePoint*>(MergeAllocateArray(size_t(dense), sizeof(DensePoint)));
    w->DenseCells = static_cast<Key*>(MergeAllocateArray(size_t(cells), sizeof(Key)));
    w->DenseFirst = static_cast<int32_t*>(MergeAllocateArray(size_t(cells) + 1, sizeof(int32_t)));
    if (w->DensePoints == nullptr || w->DenseCells == nullptr || w->DenseFirst == nullptr) {
        return false;
    }
    int32_t kept = 0;
    int32_t d = 0;
    int32_t c = 0;
    for (int32_t s = 0; s < *m;) {
        const int32_t e = CellRunEnd(keys, *m, s, slice_bits);
        if (e - s > kDensePopulation) {
            w->DenseCells[c] = keys[s] >> slice_bits;
            w->DenseFirst[c++] = d;
            for (int32_t q = s; q < e; ++q) {
                const int32_t vertex = order[q];
                const VertexRecord& v = vertices[vertex];
                w->DensePoints[d++] = DensePoint{vertex, v.X, v.Y, v.Z};
            }
        } else {
            // Left of every place still to read: the order stays sorted.
            for (int32_t q = s; q < e; ++q) {
                keys[kept] = keys[q];
                order[kept++] = order[q];
            }
        }
        s = e;
    }
    w->DenseFirst[cells] = dense;
    w->DenseCount = dense;
    w->DenseCellCount = cells;
    *m = kept;
    return true;
}

template <typename Key>
bool FindDensePairs(SortedWork<Key>* w, const KeyLayout& layout, int32_t m, double distance) {
    const ReachTest reach = MakeReachTest(distance);
    const SquareBand square_band = MakeSquareBand(reach);
    const int* bits = layout.Bits;
    const int unit = w->UnitBits;
    const int shift_y = bits[2] + unit;
    const int shift_x = bits[1] + shift_y;
    // The dense cells come in key order, and so does each of the nine rows
    // around them: a cursor for each row's start and end only moves on.
    int32_t begins[9] = {};
    int32_t ends[9] = {};
    for (int32_t d = 0; d < w->DenseCellCount; ++d) {
        const int32_t first = w->DenseFirst[d];
        const int32_t last = w->DenseFirst[d + 1];
        uint32_t f[3];
        CellFields(w->DenseCells[d], bits, f);
        int r = 0;
        for (uint32_t x = f[0] - 1; x <= f[0] + 1; ++x) {
            for (uint32_t y = f[1] - 1; y <= f[1] + 1; ++y, ++r) {
                // Sums, not ors: the end's z can pass its bits, and is then
                // the next row's first key, still past every key of this row.
                const Key row = Key(Key(Key(x) << shift_x) + Key(Key(y) << shift_y));
                const int32_t begin = FirstPlaceOnFrom(w->Keys, m, Key(row + (Key(f[2] - 1) << unit)), begins[r]);
                const int32_t end = FirstPlaceOnFrom(w->Keys, m, Key(row + (Key(f[2] + 2) << unit)),
                                                     ends[r] > begin ? ends[r] : begin);
                begins[r] = begin;
                ends[r] = end;
                if (begin == end) {
                    continue;
                }
                for (int32_t a = first; a < last; ++a) {
                    // Room for every test of the row (at most 3 cells of
                    // kDensePopulation), so that each appends without a
                    // branch on its outcome.
                    if (!RoomFor(&w->Pairs, w->PairCount, &w->PairCapacity, size_t(end - begin))) {
                        return false;
                    }
                    FoundPair* pairs = w->Pairs;
                    size_t count = w->PairCount;
                    const DensePoint& p = w->DensePoints[a];
                    for (int32_t q = begin; q < end; ++q) {
                        const int32_t other = w->Order[q];
                        const float bx = w->X[q], by = w->Y[q], bz = w->Z[q];
                        const double dx = double(p.X) - double(bx);
                        const double dy = double(p.Y) - double(by);
                        const double dz = double(p.Z) - double(bz);
                        const double square = dx * dx + dy * dy + dz * dz;
                        const bool hit = SquareWithinReach(square, p.X, p.Y, p.Z, bx, by, bz, reach, square_band);
                        const int32_t higher = p.Vertex > other ? p.Vertex : other;
                        pairs[count] = FoundPair{higher, p.Vertex ^ other ^ higher};
                        count += size_t(hit);
                    }
                    w->PairCount = count;
                }
            }
        }
        if (!RoomFor(&w->Pairs, w->PairCount, &w->PairCapacity, size_t(last - first))) {
            return false;
        }
        for (int32_t a = first; a < last; ++a) {
            w->Pairs[w->PairCount++] = FoundPair{w->DensePoints[a].Vertex, ~d};
        }
    }
    const size_t cells = size_t(w->DenseCellCount);
    w->FirstKept = static_cast<int32_t*>(MergeAllocateArray(cells, sizeof(int32_t)));
    w->LastKept = static_cast<int32_t*>(MergeAllocateArray(cells, sizeof(int32_t)));
    w->KeptHere = static_cast<int32_t*>(MergeAllocateArray(cells, sizeof(int32_t)));
    w->KeptChunkCapacity = kFirstKeptChunks;
    w->KeptChunks = static_cast<KeptChunk*>(MergeAllocateArray(w->KeptChunkCapacity, sizeof(KeptChunk)));
    if (w->FirstKept == nullptr || w->LastKept == nullptr || w->KeptHere == nullptr || w->KeptChunks == nullptr) {
        return false;
    }
    std::memset(w->FirstKept, 0xFF, sizeof(int32_t) * cells);
    std::memset(w->LastKept, 0xFF, sizeof(int32_t) * cells);
    std::memset(w->KeptHere, 0, sizeof(int32_t) * cells);
    return LinkDenseCells(w, layout);
}

template <typename Key>
uint32_t LowestKeptAround(const SortedWork<Key>& w, int32_t cell, const VertexRecord& v, const ReachTest& reach,
                          uint32_t lowest) {
    for (int32_t c = w.FirstKept[cell]; c >= 0; c = w.KeptChunks[c].Next) {
        const KeptChunk& chunk = w.KeptChunks[c];
        for (int32_t k = 0; k < chunk.Count; ++k) {
            const DensePoint& p = chunk.Points[k];
            if (uint32_t(p.Vertex) < lowest && WithinReach(v.X, v.Y, v.Z, p.X, p.Y, p.Z, reach)) {
                lowest = uint32_t(p.Vertex);
            }
        }
    }
    return lowest;
}

template <typename Key>
bool KeepDense(SortedWork<Key>* w, int32_t cell, int32_t vertex, const VertexRecord& v) {
    if (++w->KeptHere[cell] > kMostKeptInCell) {
        return false;
    }
    for (int32_t a = w->AroundFirst[cell]; a < w->AroundFirst[cell + 1]; ++a) {
        const int32_t around = w->Around[a];
        int32_t last = w->LastKept[around];
        if (last < 0 || w->KeptChunks[last].Count == kKeptChunkPoints) {
            if (!RoomFor(&w->KeptChunks, w->KeptChunkCount, &w->KeptChunkCapacity, 1)) {
                return false;
            }
            const int32_t fresh = int32_t(w->KeptChunkCount++);
            w->KeptChunks[fresh].Next = -1;
            w->KeptChunks[fresh].Count = 0;
            if (last < 0) {
                w->FirstKept[around] = fresh;
            } else {
                w->KeptChunks[last].Next = fresh;
            }
            w->LastKept[around] = fresh;
            last = fresh;
        }
        KeptChunk& chunk = w->KeptChunks[last];
        chunk.Points[chunk.Count++] = DensePoint{vertex, v.X, v.Y, v.Z};
    }
    return true;
}

template bool SplitDenseCells<uint32_t>(SortedWork<uint32_t>*, const VertexRecord*, int32_t*, int);
template bool SplitDenseCells<uint64_t>(SortedWork<uint64_t>*, const VertexRecord*, int32_t*, int);
template bool FindDensePairs<uint32_t>(SortedWork<uint32_t>*, const KeyLayout&, int32_t, double);
template bool FindDensePairs<uint64_t>(SortedWork<uint64_t>*, const KeyLayout&, int32_t, double);
template uint32_t LowestKeptAround<uint32_t>(const SortedWork<uint32_t>&, int32_t, const VertexRecord&,
                                             const ReachTest&, uint32_t);
template uint32_t LowestKeptAround<uint64_t>(const SortedWork<uint64_t>&, int32_t, const VertexRecord&,
                                             const ReachTest&, uint32_t);
template bool KeepDense<uint32_t>(SortedWork<uint32_t>*, int32_t, int32_t, const VertexRecord&);
template bool KeepDense<uint64_t>(SortedWork<uint64_t>*, int32_t, int32_t, const VertexRecord&);

}  // namespace sorted_merge_internal
