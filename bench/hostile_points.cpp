#include "hostile_points.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "rounded_point.h"

namespace {

float FromBits(uint32_t bits) {
    float f = 0.0f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

uint32_t Bits(float f) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// The b1ace3b grid's cell width for a distance at cells this many query
// radii wide, as it computes it: the reach widened by 2^-20, times the width.
double LandedCellWidth(float distance, double cells_in_reach) {
    const double d = distance;
    return (d + d * (1.0 / 1048576.0)) * cells_in_reach;
}

// The float whose b1ace3b near key (floor of x / width, in double) is key:
// the cell's centre, or a float beside it when the centre rounds out of the
// cell. When no float lies in the cell the nearest try is returned.
float InCell(int64_t key, double width) {
    const double inverse = 1.0 / width;
    const float centre = Float32((double(key) + 0.5) * width);
    float below = centre;
    float above = centre;
    for (int step = 0; step < 4; ++step) {
        if (std::floor(double(below) * inverse) == double(key)) return below;
        if (std::floor(double(above) * inverse) == double(key)) return above;
        below = std::nextafter(below, -INFINITY);
        above = std::nextafter(above, INFINITY);
    }
    return centre;
}

}  // namespace

std::vector<VertexRecord> PlaneSheetPoints(size_t count, bool shuffled, SoupRandom& random) {
    constexpr size_t kRow = 1622;
    std::vector<VertexRecord> points(count);
    for (size_t k = 0; k < count; ++k) points[k] = At(1.001 * double(k % kRow), 1.001 * double(k / kRow), 0.0);
    if (shuffled) ShuffleItems(&points, random);
    return points;
}

std::vector<VertexRecord> PlaneNearCopyPoints(size_t count, SoupRandom& random) {
    std::vector<VertexRecord> points = PlaneSheetPoints(count, false, random);
    for (size_t k = 999; k < count; k += 1000) points[k] = At(points[k - 1].X, points[k - 1].Y, 0.5);
    ShuffleItems(&points, random);
    return points;
}

std::vector<VertexRecord> MultiScalePoints(size_t count, SoupRandom& random) {
    constexpr size_t kClusters = 2000;
    // 100^(1/1999): the ratio of neighbouring widths, from 0.3 to 30.
    constexpr double kWidthRatio = 1.0023063926023765;
    const size_t clustered = count / 10 * 6;
    const size_t background = count - clustered;
    // A cube in which the background points lie about 8 apart.
    size_t cube = 1;
    while (cube * cube * cube < background) ++cube;
    const double side = 8.0 * double(cube);
    std::vector<VertexRecord> points;
    points.reserve(count);
    double width = 0.3;
    for (size_t c = 0; c < kClusters; ++c, width *= kWidthRatio) {
        const double cx = 0.5 * side * (1.0 + random.Signed());
        const double cy = 0.5 * side * (1.0 + random.Signed());
        const double cz = 0.5 * side * (1.0 + random.Signed());
        const size_t members = clustered / kClusters + (c < clustered % kClusters ? 1 : 0);
        for (size_t m = 0; m < members; ++m) {
            // The sum of three uniforms on [-1, 1) has unit variance and is
            // close to Gaussian, with no transcendental function involved.
            double offset[3];
            for (double& o : offset) o = width * (random.Signed() + random.Signed() + random.Signed());
            points.push_back(At(cx + offset[0], cy + offset[1], cz + offset[2]));
        }
    }
    for (size_t k = 0; k < background; ++k) {
        const double x = 0.5 * side * (1.0 + random.Signed());
        const double y = 0.5 * side * (1.0 + random.Signed());
        const double z = 0.5 * side * (1.0 + random.Signed());
        points.push_back(At(x, y, z));
    }
    ShuffleItems(&points, random);
    return points;
}

std::vector<VertexRecord> AliasNearPoints(size_t count, float distance) {
    constexpr int64_t kPeriod = int64_t(1) << 21;
    // Sites per axis: 15, from -7 to 7 periods (coordinates below 2^22, where
    // float32 values are still no further apart than a cell), or 8 when there
    // are too few points for 64 of them per site.
    const int64_t kSites = count >= size_t(15 * 15 * 15 * 64) ? 15 : 8;
    const double width = LandedCellWidth(distance, 2.5);
    // A cube of side cells per site, enough for count points over the sites.
    int64_t side = 1;
    while (side * side * side * kSites * kSites * kSites < int64_t(count)) ++side;
    std::vector<VertexRecord> points;
    points.reserve(count);
    // The pattern cell outermost, the site innermost: every list of aliased
    // cells grows from the start.
    for (int64_t cell = 0; int64_t(points.size()) < int64_t(count); ++cell) {
        const int64_t a = cell % side;
        const int64_t b = cell / side % side;
        const int64_t c = cell / (side * side);
        for (int64_t site = 0; site < kSites * kSites * kSites && points.size() < count; ++site) {
            const int64_t i = site % kSites - kSites / 2;
            const int64_t j = site / kSites % kSites - kSites / 2;
            const int64_t k = site / (kSites * kSites) - kSites / 2;
            VertexRecord v{};
            v.X = InCell(i * kPeriod + a, width);
            v.Y = InCell(j * kPeriod + b, width);
            v.Z = InCell(k * kPeriod + c, width);
            points.push_back(v);
        }
    }
    return points;
}

std::vector<VertexRecord> AliasFarPoints(size_t count) {
    constexpr uint32_t kStep = 1u << 21;
    const uint32_t first = Bits(1e8f);
    // Values per axis: enough for count points, all finite.
    uint32_t side = 1;
    while (uint64_t(side) * side * side < count) ++side;
    std::vector<VertexRecord> points(count);
    for (size_t t = 0; t < count; ++t) {
        const uint32_t a = uint32_t(t % side);
        const uint32_t b = uint32_t(t / side % side);
        const uint32_t c = uint32_t(t / (uint64_t(side) * side));
        points[t].X = FromBits(first + a * kStep);
        points[t].Y = FromBits(first + b * kStep);
        points[t].Z = FromBits(first + c * kStep);
    }
    return points;
}

std::vector<VertexRecord> CollidingKeyPoints(size_t count, float distance) {
    // The b1ace3b slot hash of a packed key (Low, High):
    //   h = Low * A ^ High * B;  h ^= h >> 15;  h *= C;  home = h >> shift.
    // Every key with the same first h has the same home at every table size;
    // for any High, Low = (h ^ High * B) * A^-1 gives it.
    constexpr uint32_t kA = 0x9E3779B1u;
    constexpr uint32_t kB = 0x85EBCA77u;
    constexpr uint32_t kTarget = 0x2468ACE1u;
    uint32_t inverse = kA;  // Newton's iteration for the inverse of an odd number mod 2^32
    for (int k = 0; k < 5; ++k) inverse *= 2u - kA * inverse;
    const double width = LandedCellWidth(distance, 20.0);
    const auto signed21 = [](uint32_t key) { return int64_t(key & 0x1FFFFFu) - ((key & 0x100000u) ? (1 << 21) : 0); };
    std::vector<VertexRecord> points(count);
    for (size_t t = 0; t < count; ++t) {
        // High holds bits 11..20 of the y key and the z key; Low the x key
        // and bits 0..10 of the y key.
        const uint32_t high = uint32_t(t);
        const uint32_t low = (kTarget ^ (high * kB)) * inverse;
        const uint32_t x = low & 0x1FFFFFu;
        const uint32_t y = (low >> 21) | ((high & 0x3FFu) << 11);
        const uint32_t z = high >> 10;
        points[t].X = InCell(signed21(x), width);
        points[t].Y = InCell(signed21(y), width);
        points[t].Z = InCell(signed21(z), width);
    }
    return points;
}

namespace {

// The merge's midpoint: the sum in double, rounded to float32 once.
float Midpoint(float a, float b) { return Float32((double(a) + double(b)) * 0.5); }

double Distance(const VertexRecord& a, const VertexRecord& b) {
    const double dx = double(a.X) - double(b.X);
    const double dy = double(a.Y) - double(b.Y);
    const double dz = double(a.Z) - double(b.Z);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

std::vector<VertexRecord> GatheringPoints(size_t count, float distance, size_t* piled) {
    const double d = distance;
    // G x G kept vertices on each face; about 50 joiners walk each.
    size_t grid = 2;
    while (grid < 30 && (grid + 1) * (grid + 1) * 6 * 200 <= count) ++grid;
    const double spacing = 1.01 * d;
    const double face = 1.9;
    const VertexRecord spot = At(0.0137, 0.0291, -0.0173);

    std::vector<VertexRecord> points;
    std::vector<int> normal_axis;
    std::vector<double> normal_sign;
    points.reserve(count);
    for (int f = 0; f < 6; ++f) {
        const int axis = f / 2;
        const double sign = (f & 1) ? 1.0 : -1.0;
        for (size_t r = 0; r < grid; ++r) {
            for (size_t c = 0; c < grid; ++c) {
                const double half = 0.5 * double(grid - 1);
                double p[3];
                p[axis] = sign * face;
                p[(axis + 1) % 3] = (double(c) - half) * spacing;
                p[(axis + 2) % 3] = (double(r) - half) * spacing;
                points.push_back(At(p[0], p[1], p[2]));
                normal_axis.push_back(axis);
                normal_sign.push_back(sign);
            }
        }
    }
    // Walk the kept vertices to the spot, the highest index first: a joiner
    // of vertex m is then within reach of m and of none below it (those stay
    // on the faces, more than the distance from every joiner), so m is the
    // vertex it joins and m moves to their midpoint. Each first leaves its
    // face straight inwards, then heads for the spot.
    const size_t kept_count = points.size();
    for (size_t m = kept_count; m-- > 0 && points.size() < count;) {
        VertexRecord kept = points[m];
        const int axis = normal_axis[m];
        const double inward = -normal_sign[m];
        while (points.size() < count) {
            double p[3] = {kept.X, kept.Y, kept.Z};
            bool last = false;
            const double to_spot = Distance(kept, spot);
            if (std::fabs(p[axis] - (-inward * face)) < 1.2 * d) {
                p[axis] += inward * 0.9 * d;
            } else if (to_spot <= 0.45 * d) {
                p[0] = 2.0 * double(spot.X) - p[0];
                p[1] = 2.0 * double(spot.Y) - p[1];
                p[2] = 2.0 * double(spot.Z) - p[2];
                last = true;
            } else {
                const double step = 0.9 * d / to_spot;
                p[0] += (double(spot.X) - p[0]) * step;
                p[1] += (double(spot.Y) - p[1]) * step;
                p[2] += (double(spot.Z) - p[2]) * step;
            }
            const VertexRecord joiner = At(p[0], p[1], p[2]);
            points.push_back(joiner);
            kept.X = Midpoint(kept.X, joiner.X);
            kept.Y = Midpoint(kept.Y, joiner.Y);
            kept.Z = Midpoint(kept.Z, joiner.Z);
            if (last) break;
        }
    }
    // Queries on the diagonals, just out of reach of the spot (and of one
    // another): each tests the whole pile before finding its own diagonal's
    // first query.
    const double off = 1.05 * d / std::sqrt(3.0);
    for (size_t q = 0; points.size() < count; ++q) {
        const double sx = (q & 1) ? off : -off;
        const double sy = (q & 2) ? off : -off;
        const double sz = (q & 4) ? off : -off;
        points.push_back(At(spot.X + sx, spot.Y + sy, spot.Z + sz));
    }
    *piled = kept_count;
    return points;
}

std::vector<VertexRecord> TinyCoordinatePoints(size_t count, SoupRandom& random) {
    const double unit = std::ldexp(1.0, -116);
    size_t side = 1;
    while (side * side * side < count) ++side;
    std::vector<VertexRecord> points(count);
    for (size_t t = 0; t < count; ++t) {
        points[t] = At(unit * double(t % side), unit * double(t / side % side), unit * double(t / (side * side)));
    }
    ShuffleItems(&points, random);
    return points;
}
