// Cell keys of the search grid: along each axis, a coordinate's key is its
// cell number near the origin and its rank among the float32 values far out.
// Internal to merge/.
//
// Every step of a key is monotone in the coordinate, so the keys of a query
// box's bounds enclose the keys of every point inside it, over the whole
// float32 range and for every cell width, 0 and infinity included. Keys fit
// in 32 bits and are compared whole: two distinct cells never share a key.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

/// How coordinates turn into keys along every axis.
struct GridKeys {
    double InverseCell;  ///< 1 / cell width: 0 for infinitely wide cells, +inf for cells of width 0
    double NearCells;    ///< cell numbers below this in magnitude are keys; 0 when every key is a rank
    int32_t NearKeys;    ///< first rank key (NearCells as an integer)
    int32_t FarBase;     ///< float32 bit pattern of the first coordinate keyed by its rank
};

inline int32_t GridFloatBits(float f) {
    int32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

/// Keys for cells of the given width (>= 0, possibly infinite).
///
/// Beyond 2^24 cells from the origin neighbouring float32 values lie at least
/// half a cell apart, so each value is its own key there: the rank of its
/// magnitude above FarBase. A width of 0 keys every coordinate by its rank,
/// so each distinct value (both zeros together) is a cell of its own. The
/// narrowest positive width a float32 distance gives (twenty times the least
/// subnormal) keeps FarBase above the least normal value, which keeps rank
/// keys inside 32 bits.
inline GridKeys MakeGridKeys(double width) {
    GridKeys keys;
    if (width == 0.0) {
        keys.InverseCell = HUGE_VAL;
        keys.NearCells = 0.0;
        keys.NearKeys = 0;
        keys.FarBase = 0;
        return keys;
    }
    keys.InverseCell = 1.0 / width;  // 0 for infinitely wide cells
    keys.NearCells = 16777216.0;     // 2^24
    keys.NearKeys = 1 << 24;
    double far = keys.NearCells * width;
    if (far > double(FLT_MAX)) {
        far = double(FLT_MAX);
    }
    keys.FarBase = GridFloatBits(static_cast<float>(far));
    return keys;
}

/// Along one axis, for x well inside the near cells (two cells or more from
/// their end): the key of x's cell in *key, and in *below and *above (0 or
/// 1) whether the box [x - r, x + r] may reach the cell below and the cell
/// above. reach is r / width (less than 1) plus a margin far above the
/// rounding of x / width near the origin, so that the cells key - *below ..
/// key + *above hold every key GridAxisKey gives the box's bounds, and one
/// more only within that margin, which adds candidates, never changes an
/// answer. False for any other x (or no finite width).
inline bool GridBoxCells(const GridKeys& keys, double x, double reach, int32_t* key, uint32_t* below,
                         uint32_t* above) {
    const double v = x * keys.InverseCell;
    const double inside = keys.NearCells - 2.0;
    if (!(v > -inside && v < inside)) {
        return false;
    }
    int32_t cell = static_cast<int32_t>(v);
    if (double(cell) > v) {
        --cell;
    }
    const double offset = v - double(cell);
    *key = cell;
    *below = offset <= reach ? 1u : 0u;
    *above = offset >= 1.0 - reach ? 1u : 0u;
    return true;
}

/// The key of coordinate x (any double, infinities included) along one axis:
/// floor(x / width) near the origin, the float32 rank of x far out.
inline int32_t GridAxisKey(const GridKeys& keys, double x) {
    const double v = x * keys.InverseCell;
    if (v > -keys.NearCells && v < keys.NearCells) {
        int32_t cell = static_cast<int32_t>(v);  // toward zero, then down
        if (double(cell) > v) {
            --cell;
        }
        return cell;
    }
    if (v != v) {
        // 0 * inf: infinitely wide cells met an infinite bound (one cell), or
        // cells of width 0 met a zero (the key between the ranks of the signs).
        return 0;
    }
    constexpr int32_t kInfinityBits = 0x7F800000;
    const double magnitude = std::fabs(x);
    const int32_t bits = magnitude > double(FLT_MAX) ? kInfinityBits : GridFloatBits(static_cast<float>(magnitude));
    int32_t rank = bits - keys.FarBase;
    if (rank < 0) {
        rank = 0;
    }
    return x > 0.0 ? keys.NearKeys + rank : -keys.NearKeys - 1 - rank;
}
