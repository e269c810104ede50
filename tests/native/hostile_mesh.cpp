#include "hostile_mesh.h"

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <cmath>
#include <limits>
#include <vector>

namespace {

uint32_t Bits(std::mt19937_64& rng) { return uint32_t(rng()); }

// Gives 0 to limit - 1. The limit must be at least 1, which is why callers write 1 + x or
// std::max(1, x) when a count may be zero.
int32_t Below(std::mt19937_64& rng, int32_t limit) {
    return int32_t(std::uniform_int_distribution<int64_t>(0, int64_t(limit) - 1)(rng));
}

bool Chance(std::mt19937_64& rng, double p) { return std::bernoulli_distribution(p)(rng); }

double Uniform(std::mt19937_64& rng, double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(rng);
}

template <typename T, size_t N>
T Pick(std::mt19937_64& rng, const T (&values)[N]) {
    // Every entry has the same chance, so a value listed twice is drawn twice as often; several
    // tables below use that as a weight.
    return values[size_t(Below(rng, int32_t(N)))];
}

// A vertex count from a quarter of max_vertices up to it (at least 8); a
// large mesh (10,000 or more) is as large as asked.
int32_t DrawCount(std::mt19937_64& rng, int32_t max_vertices) {
    if (max_vertices >= 10000) {
        return max_vertices;
    }
    // With 100 this gives 25 to 100 vertices. With 5 it gives 8, more than was asked for, so a
    // caller can't treat a tiny max_vertices as a hard limit.
    const int32_t high = std::max(max_vertices, 8);
    const int32_t low = std::max(high / 4, 8);
    return low + Below(rng, high - low + 1);
}

// v moved by steps float32 steps, up for positive steps, down for negative.
float Step(float v, int32_t steps) {
    // Steps pass through zero into the subnormals: one step up from 0 is the smallest positive
    // float32, not a jump to a normal number.
    for (; steps > 0; --steps) v = std::nextafter(v, std::numeric_limits<float>::infinity());
    for (; steps < 0; ++steps) v = std::nextafter(v, -std::numeric_limits<float>::infinity());
    return v;
}

RandomMeshCase Begin(std::mt19937_64& rng, float distance) {
    RandomMeshCase c;
    c.Settings.Distance = distance;
    // Zero or one with equal chance; MakeGatheringCase replaces it with its own draw.
    c.Settings.MiddlePoint = Below(rng, 2);
    return c;
}

// Appends a vertex, selected most of the time, its host fields marked.
void Push(std::mt19937_64& rng, RandomMeshCase* c, const float p[3], double selected = 0.95) {
    // The last argument is the vertex's position at creation. It is taken before the push and
    // travels with the record when the vertices are shuffled.
    VertexRecord v = MakeVertex(p[0], p[1], p[2], Chance(rng, selected) ? 1 : 0, uint32_t(c->Mesh.Vertices.size()));
    v.HostField[0] = Bits(rng);
    c->Mesh.Vertices.push_back(v);
}

// A point at about the distance from p along one axis: a copy, the distance
// up or down, one float step either side of it, or half of it.
void PartnerOf(std::mt19937_64& rng, const float p[3], double distance, float out[3]) {
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
    const int axis = Below(rng, 3);
    const double sign = Chance(rng, 0.5) ? 1.0 : -1.0;
    // The sum is formed in double and rounded to float once, so the coordinate is the float
    // nearest to the wanted distance. Case 2 draws -1, 0 or 1 steps, and with 0 it gives the same
    // point as case 1.
    switch (Below(rng, 4)) {
        case 0: break;
        case 1: out[axis] = float(double(p[axis]) + sign * distance); break;
        case 2: out[axis] = Step(float(double(p[axis]) + sign * distance), Below(rng, 3) - 1); break;
        default: out[axis] = float(double(p[axis]) + sign * distance * 0.5); break;
    }
}

// Up to count partners of p, while the mesh has fewer than limit vertices.
void PushPartners(std::mt19937_64& rng, RandomMeshCase* c, const float p[3], int32_t count, int32_t limit) {
    // The limit is checked before each push, so a mesh that is already full gets nothing.
    for (; count > 0 && int32_t(c->Mesh.Vertices.size()) < limit; --count) {
        float q[3];
        PartnerOf(rng, p, c->Settings.Distance, q);
        Push(rng, c, q);
    }
}

void Shuffle(std::mt19937_64& rng, RandomMeshCase* c) {
    // Moves the vertex records only. Faces refer to vertices by index, so this has to run before
    // any face is added.
    std::shuffle(c->Mesh.Vertices.begin(), c->Mesh.Vertices.end(), rng);
}

// A cell width a grid may use: 1 to 20 distances, exact or widened by the
// relative slack a query radius carries.
double CellWidth(std::mt19937_64& rng, double distance) {
    const double cells[] = {1.0, 1.25, 2.0, 2.5, 4.0, 5.0, 8.0, 10.0, 16.0, 20.0};
    // The slack is 1 + 2^-20, just enough to move points that lie exactly on a cell border of the
    // unwidened grid.
    const double slack = Chance(rng, 0.5) ? 1.0 : 1.0 + 1.0 / 1048576.0;
    return Pick(rng, cells) * distance * slack;
}

// A positive finite float32 with the given bit pattern, clamped into range.
float PositiveFromBits(int64_t bits) {
    // For positive floats, consecutive bit patterns are consecutive values. The clamp keeps out
    // zero, negative patterns, infinity and NaN, so callers can add offsets freely, though large
    // ones may all end at FLT_MAX.
    bits = std::max<int64_t>(1, std::min<int64_t>(bits, int64_t(FloatBits(FLT_MAX))));
    return FloatFromBits(uint32_t(bits));
}

}  // namespace

// Lays out a flat grid whose neighbours are just beyond, at or just within the merge distance. At
// 1.001 distances hardly anything should join, while at 0.999 each point reaches its neighbours
// and the result depends on the order of the vertices.
RandomMeshCase MakeShuffledSheetCase(std::mt19937_64& rng, int32_t max_vertices) {
    RandomMeshCase c = Begin(rng, RandomDialogDistance(rng));
    const double d = c.Settings.Distance;
    const double factors[] = {1.001, 1.001, 1.0, 0.999};
    const double spacing = d * Pick(rng, factors);
    const int32_t n = DrawCount(rng, max_vertices);
    // One time in five the sheet is a single row of n points. Otherwise it is nearly square: n =
    // 100 gives 8 to 10 across, and 9 across gives 11 down, 99 points. Rounding down keeps the
    // sheet within n.
    const int32_t across = Chance(rng, 0.2) ? n : std::max(2, int32_t(std::sqrt(double(n))) - Below(rng, 3));
    const int32_t down = std::max(1, n / across);
    const int normal = Below(rng, 3);
    // Moves three sheets in ten by up to 1000 distances either way, where float32 spacing is
    // coarser and negative coordinates appear.
    const double offset = Chance(rng, 0.7) ? 0.0 : double(Below(rng, 2001) - 1000) * d;
    const float level = Chance(rng, 0.5) ? 0.0f : float(d * 0.5);
    for (int32_t j = 0; j < down; ++j) {
        for (int32_t i = 0; i < across; ++i) {
            float p[3];
            p[normal] = level;
            p[(normal + 1) % 3] = float(offset + double(i) * spacing);
            p[(normal + 2) % 3] = float(offset + double(j) * spacing);
            Push(rng, &c, p);
        }
    }
    if (Chance(rng, 0.3)) {
        // Near copies of some sheet points, which join them.
        const int32_t sheet = int32_t(c.Mesh.Vertices.size());
        // Up to an eighth of the sheet; the 1 + keeps the limit valid when the sheet has fewer
        // than eight points.
        for (int32_t k = Below(rng, 1 + sheet / 8); k > 0; --k) {
            const VertexRecord& v = c.Mesh.Vertices[size_t(Below(rng, sheet))];
            // The coordinates are copied out first because pushing can reallocate the vertex array
            // and leave v dangling.
            const float p[3] = {v.X, v.Y, v.Z};
            PushPartners(rng, &c, p, 1, max_vertices);
        }
    }
    if (Chance(rng, 0.85)) Shuffle(rng, &c);
    AddRandomFacesAndLinks(rng, &c);
    return c;
}

// Mixes tight and wide clusters with an even background, so no single cell size suits the whole
// mesh. The points are drawn in random order already and need no shuffle.
RandomMeshCase MakeMultiScaleClusterCase(std::mt19937_64& rng, int32_t max_vertices) {
    RandomMeshCase c = Begin(rng, RandomDialogDistance(rng));
    const double d = c.Settings.Distance;
    const int32_t n = DrawCount(rng, max_vertices);
    // For n = 100 the limit is min(20, 7), giving 1 to 7 clusters.
    const int32_t clusters = 1 + Below(rng, std::min(20, 1 + n / 16));
    const double box = d * double(20 + Below(rng, 200));
    // Three times in ten the points are rounded to a lattice of half the distance, which yields
    // many exact duplicates and many pairs at the distance itself.
    const double snap = Chance(rng, 0.3) ? d * 0.5 : 0.0;
    std::vector<double> centre(size_t(clusters) * 3);
    std::vector<double> width(static_cast<size_t>(clusters));
    for (int32_t k = 0; k < clusters; ++k) {
        for (int a = 0; a < 3; ++a) centre[size_t(k) * 3 + size_t(a)] = Uniform(rng, -box, box);
        // Spreads widths evenly over orders of magnitude, from 0.3 to 30 distances; a draw of 0.5
        // gives 3 distances.
        width[size_t(k)] = d * 0.3 * std::pow(100.0, Uniform(rng, 0.0, 1.0));
    }
    std::normal_distribution<double> unit(0.0, 1.0);
    for (int32_t k = 0; k < n; ++k) {
        float p[3];
        const bool background = Chance(rng, 0.4);
        const size_t cl = size_t(Below(rng, clusters));
        for (int a = 0; a < 3; ++a) {
            double v = background ? Uniform(rng, -box, box) : centre[cl * 3 + size_t(a)] + width[cl] * unit(rng);
            if (snap > 0.0) v = std::round(v / snap) * snap;
            p[a] = float(v);
        }
        Push(rng, &c, p);
    }
    AddRandomFacesAndLinks(rng, &c);
    return c;
}

// Makes a bumpy height field as separate triangles, so that corners that meet are separate
// vertices at the same position, optionally jittered.
RandomMeshCase MakeShuffledSoupCase(std::mt19937_64& rng, int32_t max_vertices) {
    RandomMeshCase c = Begin(rng, RandomDialogDistance(rng));
    const double d = c.Settings.Distance;
    const double spacings[] = {0.5, 1.0, 2.0, 5.0};
    const double spacing = d * Pick(rng, spacings);
    const double jitters[] = {0.0, 0.0, 1e-6, 0.3};
    const double jitter = d * Pick(rng, jitters);
    // Two triangles, six soup vertices, per quad of the height field.
    const int32_t quads = std::max(1, DrawCount(rng, max_vertices) / 6);
    const int32_t across = std::max(1, int32_t(std::sqrt(double(quads))));
    const int32_t down = std::max(1, quads / across);
    // Cancels the spacing: x * wave is i divided by a whole number from 1 to 8, so the bumps look
    // the same at every scale.
    const double wave = 1.0 / (spacing * double(1 + Below(rng, 8)));
    // Depends only on the grid position, so all triangles that meet at a corner get bit-identical
    // coordinates until jitter is added.
    auto corner = [&](int32_t i, int32_t j, float p[3]) {
        const double x = double(i) * spacing;
        const double y = double(j) * spacing;
        p[0] = float(x);
        p[1] = float(y);
        p[2] = float(spacing * 3.0 * std::sin(x * wave) * std::cos(y * wave));
    };
    std::vector<int32_t> triangles(size_t(across) * size_t(down) * 2);  // quad index * 2 + which half
    for (size_t t = 0; t < triangles.size(); ++t) triangles[t] = int32_t(t);
    if (Chance(rng, 0.5)) std::shuffle(triangles.begin(), triangles.end(), rng);
    for (int32_t t : triangles) {
        // Undoes the packing. With 4 quads across, t = 13 is quad 6, second half, so i = 2 and j =
        // 1, and its corners are (2,1), (3,2) and (2,2).
        const int32_t i = (t / 2) % across;
        const int32_t j = (t / 2) / across;
        const int32_t corners[2][3][2] = {{{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {1, 1}, {0, 1}}};
        const int32_t first = int32_t(c.Mesh.Vertices.size());
        for (const auto& k : corners[t % 2]) {
            float p[3];
            corner(i + k[0], j + k[1], p);
            // Decided for each corner separately, so of the copies of one point some stay exact
            // and others move.
            if (jitter > 0.0 && Chance(rng, 0.5)) {
                for (float& v : p) v = float(double(v) + Uniform(rng, -jitter, jitter));
            }
            Push(rng, &c, p, 0.98);
        }
        // The three corners were just pushed one after another, so they sit at first, first + 1
        // and first + 2.
        c.Mesh.Faces.push_back(MakeFace(first, first + 1, first + 2, uint32_t(t)));
    }
    if (Chance(rng, 0.5)) {
        // Vertices in random order too, the faces following them.
        const size_t count = c.Mesh.Vertices.size();
        std::vector<int32_t> order(count);
        for (size_t k = 0; k < count; ++k) order[k] = int32_t(k);
        // Shuffle can't be used here because the faces exist already. order gives the old index
        // for each new place, and where is its inverse: order {2,0,1} gives where {1,2,0}, so a
        // face (0,1,2) becomes (1,2,0).
        std::shuffle(order.begin(), order.end(), rng);
        std::vector<int32_t> where(count);
        std::vector<VertexRecord> moved(count);
        for (size_t k = 0; k < count; ++k) {
            moved[k] = c.Mesh.Vertices[size_t(order[k])];
            where[size_t(order[k])] = int32_t(k);
        }
        c.Mesh.Vertices = moved;
        for (FaceRecord& f : c.Mesh.Faces) {
            f.V0 = where[size_t(f.V0)];
            f.V1 = where[size_t(f.V1)];
            f.V2 = where[size_t(f.V2)];
        }
    }
    AddRandomFacesAndLinks(rng, &c);
    return c;
}

// Puts points far apart whose cell numbers agree in their low bits. A grid that keeps, say, 21
// bits per axis gives cells 2^21 apart the same key, so it must still compare real distances
// before merging.
RandomMeshCase MakeAliasingKeyCase(std::mt19937_64& rng, int32_t max_vertices) {
    RandomMeshCase c = Begin(rng, RandomDialogDistance(rng));
    const double d = c.Settings.Distance;
    const int32_t n = DrawCount(rng, max_vertices);
    const double cell = CellWidth(rng, d);
    const double periods[] = {2097152.0, 2097152.0, 1048576.0, 4194304.0};  // 2^21 cells, and 2^20, 2^22
    const double period = Pick(rng, periods) * cell;
    // Far out: the float ranks of a base magnitude, just past where 2^24
    // cells end or anywhere up to the float32 limit.
    const double far_base = Chance(rng, 0.5) ? std::ldexp(d, 23 + Below(rng, 8)) : std::ldexp(1.0, 30 + Below(rng, 97));
    // Capped at half of FLT_MAX to leave room for the rank offsets added below.
    const int64_t base_bits = FloatBits(float(std::min(far_base, double(FLT_MAX) / 2)));
    const int mode = Below(rng, 3);  // near the origin, far out, or both
    // A bit mask from 1 to 7, so at least one axis aliases; 5 means x and z.
    const int axes = 1 + Below(rng, 7);  // which axes alias
    const float small[3] = {float(double(Below(rng, 5) - 2) * d * 0.5), float(double(Below(rng, 5) - 2) * d * 0.5),
                            float(double(Below(rng, 5) - 2) * d * 0.5)};
    while (int32_t(c.Mesh.Vertices.size()) < n) {
        const bool far = mode == 1 || (mode == 2 && Chance(rng, 0.5));
        float p[3];
        for (int a = 0; a < 3; ++a) {
            const int32_t k = Below(rng, 7) - 3;
            if ((axes & (1 << a)) == 0) {
                // An axis that doesn't alias stays within a few distances, so points differ mainly
                // along the chosen axes.
                p[a] = float(double(small[a]) + double(Below(rng, 3)) * d);
            } else if (far) {
                // A float32 doubles every 2^23 ranks, so a step of 2^21 is a quarter of that, and
                // the largest offset, six steps, is one and a half doublings. The extra -2 to 2
                // ranks make near neighbours.
                const float v = PositiveFromBits(base_bits + int64_t(k + 3) * 2097152 + Below(rng, 5) - 2);
                p[a] = Chance(rng, 0.5) ? v : -v;
            } else {
                p[a] = float(double(small[a]) + double(k) * period);
            }
        }
        Push(rng, &c, p);
        // Partners give the far groups real merges as well; the limit makes the loop end at
        // exactly n vertices.
        PushPartners(rng, &c, p, Below(rng, 4), n);
    }
    if (Chance(rng, 0.5)) Shuffle(rng, &c);
    AddRandomFacesAndLinks(rng, &c);
    return c;
}

// Fills cells at regular strides, the kind of pattern that can make a weak hash of cell numbers
// pile up in a few buckets.
RandomMeshCase MakeStridedCellCase(std::mt19937_64& rng, int32_t max_vertices) {
    RandomMeshCase c = Begin(rng, RandomDialogDistance(rng));
    const double d = c.Settings.Distance;
    const int32_t n = DrawCount(rng, max_vertices);
    const double cell = CellWidth(rng, d);
    const int64_t strides[] = {1, 2, 3, 5, 16, 64, 1000, 1024, 4096, 12345, 65535, 65536, 1048576, 1048577, 2097151};
    const int64_t stride[3] = {Pick(rng, strides), Pick(rng, strides), Pick(rng, strides)};
    const int pattern = Below(rng, 4);  // a block of cells, a line, a plane diagonal, or float ranks
    const int64_t slope[3] = {1, Below(rng, 4), Below(rng, 4)};
    // The middle of the cell half the time, otherwise exactly on its lower border or just short of
    // the upper one, where rounding can tip a point into the next cell.
    const double inner = Chance(rng, 0.5) ? 0.5 : (Chance(rng, 0.5) ? 0.0 : 0.999);  // where in its cell
    const int64_t base_bits = FloatBits(float(std::ldexp(d, 24 + Below(rng, 40))));
    const int32_t side = std::max(2, int32_t(std::cbrt(double(n))));
    // Numbers the pattern points only; partners pushed in between don't use up a number, so the
    // pattern has no gaps.
    int64_t k = 0;
    while (int32_t(c.Mesh.Vertices.size()) < n) {
        int64_t key[3];
        switch (pattern) {
            // Reads k as digits in base side: with side 5, k = 37 gives the cell (2, 2, 1).
            case 0: key[0] = k % side; key[1] = (k / side) % side; key[2] = k / (int64_t(side) * side); break;
            case 1: key[0] = k * slope[0]; key[1] = k * slope[1]; key[2] = k * slope[2]; break;
            // Serves patterns 2 and 3. The plane has z = x + y; the float ranks use only the first
            // two keys.
            default: key[0] = k % side; key[1] = k / side; key[2] = key[0] + key[1]; break;
        }
        float p[3];
        for (int a = 0; a < 3; ++a) {
            if (pattern == 3) {
                // Strides count float steps here, not cells. The y and z axes share a key, and k %
                // 3 adds a small extra shift to z.
                const float v = PositiveFromBits(base_bits + key[a == 0 ? 0 : 1] * stride[a] + (a == 2 ? k % 3 : 0));
                // The low three bits of k choose the signs, so consecutive points go through all
                // eight octants.
                p[a] = (k & (1 << a)) != 0 ? -v : v;
            } else {
                // Key 3 with stride 1024 and inner 0.5 lands at 3072.5 cells.
                p[a] = float((double(key[a] * stride[a]) + inner) * cell);
            }
        }
        Push(rng, &c, p);
        PushPartners(rng, &c, p, Below(rng, 3), n);
        ++k;
    }
    if (Chance(rng, 0.5)) Shuffle(rng, &c);
    AddRandomFacesAndLinks(rng, &c);
    return c;
}

namespace {

// The merge followed vertex by vertex over points that are all selected and
// finite: the current positions of the kept vertices, in index order.
class MergeFollower {
public:
    MergeFollower(double distance, bool middle_point) : distance_(distance), middle_point_(middle_point) {}

    // Takes the next vertex as the merge would.
    void Feed(const float p[3]) {
        const VertexRecord v = MakeVertex(p[0], p[1], p[2]);
        for (VertexRecord& k : Kept) {
            // The first kept vertex within the distance takes the point, even if a later one is
            // nearer, and a point exactly at the distance joins. Kept must therefore stay in the
            // order of creation.
            if (PointDistance(v, k) <= distance_) {
                // Later points are compared with the moved position. With distance 1, a vertex at
                // 0 joined by a point at 1 moves to 0.5, so a point at 1.5 now joins too, though
                // it was out of reach before.
                if (middle_point_) {
                    k.X = float((double(v.X) + double(k.X)) * 0.5);
                    k.Y = float((double(v.Y) + double(k.Y)) * 0.5);
                    k.Z = float((double(v.Z) + double(k.Z)) * 0.5);
                }
                return;
            }
        }
        Kept.push_back(v);
    }

    // Public so that MakeGatheringCase can aim its next point at where a vertex is now, not where
    // it started.
    std::vector<VertexRecord> Kept;

private:
    double distance_;
    bool middle_point_;
};

}  // namespace

// Pulls kept vertices toward one spot, so that vertices which began apart gather within the merge
// distance. Each point depends on the merge state so far, so the vertices are never shuffled.
RandomMeshCase MakeGatheringCase(std::mt19937_64& rng, int32_t max_vertices) {
    RandomMeshCase c = Begin(rng, RandomDialogDistance(rng));
    // Set before the follower is built, which copies it. Mostly on, because kept vertices move
    // only in this mode.
    c.Settings.MiddlePoint = Chance(rng, 0.85) ? 1 : 0;
    const double d = c.Settings.Distance;
    const int32_t n = DrawCount(rng, max_vertices);
    MergeFollower follow(d, c.Settings.MiddlePoint != 0);
    auto add = [&](const float p[3]) {
        // Selected with certainty, since the follower treats every point as taking part in the
        // merge.
        Push(rng, &c, p, 1.0);
        follow.Feed(p);
    };
    double spot[3] = {0.0, 0.0, 0.0};
    if (Chance(rng, 0.6)) {
        // Rounded through float so that a point placed on the spot lies on it exactly.
        for (double& s : spot) s = double(float(Uniform(rng, -2.0, 2.0)));
    }
    auto seed = [&]() {
        std::normal_distribution<double> unit(0.0, 1.0);
        double dir[3] = {unit(rng), unit(rng), unit(rng)};
        // The tiny addend avoids a division by zero if all three draws are zero, and is too small
        // to change any other length.
        const double length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]) + 1e-300;
        // Seeds start beyond the distance from the spot, so only later pulls bring them there.
        const double radius = d * Uniform(rng, 1.05, 3.0);
        float p[3];
        for (int a = 0; a < 3; ++a) p[a] = float(spot[a] + dir[a] / length * radius);
        add(p);
    };
    const int32_t seeds = 4 + Below(rng, std::max(1, std::min(60, n / 8)));
    for (int32_t k = 0; k < seeds; ++k) seed();
    // Pulls: a point the distance (or a little less) from a kept vertex,
    // toward the spot, which moves whichever kept vertex it joins toward it.
    const int32_t pulls = n * 3 / 4;
    while (int32_t(c.Mesh.Vertices.size()) < pulls) {
        if (Chance(rng, 0.05)) {
            seed();
            continue;
        }
        const VertexRecord& a = follow.Kept[size_t(Below(rng, int32_t(follow.Kept.size())))];
        const double to[3] = {spot[0] - a.X, spot[1] - a.Y, spot[2] - a.Z};
        const double length = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
        const double reaches[] = {1.0, 0.999, 0.5};
        const double reach = d * Pick(rng, reaches);
        float p[3];
        for (int a3 = 0; a3 < 3; ++a3) {
            const double base = a3 == 0 ? a.X : (a3 == 1 ? a.Y : a.Z);
            // Within reach the point goes right onto the spot. That avoids overshooting, and also
            // a division by zero when the vertex is already there. Otherwise a vertex 2 distances
            // away gets a point 1 distance closer, and joining it moves the vertex to 1.5
            // distances from the spot.
            p[a3] = length <= reach ? float(spot[a3]) : float(base + to[a3] / length * reach);
        }
        add(p);
    }
    // Points one float step within, at and beyond the distance of the spot
    // or of a kept vertex, along an axis.
    while (int32_t(c.Mesh.Vertices.size()) < n) {
        float p[3] = {float(spot[0]), float(spot[1]), float(spot[2])};
        if (Chance(rng, 0.7)) {
            const VertexRecord& a = follow.Kept[size_t(Below(rng, int32_t(follow.Kept.size())))];
            p[0] = a.X;
            p[1] = a.Y;
            p[2] = a.Z;
        }
        const int axis = Below(rng, 3);
        const double sign = Chance(rng, 0.5) ? 1.0 : -1.0;
        p[axis] = Step(float(double(p[axis]) + sign * d), Below(rng, 3) - 1);
        add(p);
    }
    AddRandomFacesAndLinks(rng, &c);
    return c;
}

// Uses distances of zero and near the bottom of the float32 range, where squaring a difference in
// float32 would underflow to zero and merge points that are apart. Zero is listed twice and so is
// the most likely; at zero only equal positions may join.
RandomMeshCase MakeTinyDistanceCase(std::mt19937_64& rng, int32_t max_vertices) {
    const float distances[] = {0.0f, 0.0f, std::numeric_limits<float>::denorm_min(), 1e-40f, 1e-38f, 1e-35f, FLT_MIN};
    RandomMeshCase c = Begin(rng, Pick(rng, distances));
    const int32_t n = DrawCount(rng, max_vertices);
    const float bases[] = {0.0f, 1.0f, 0.5f, 3.0f, 1e-30f, 1e-35f, 1e-38f, FLT_MIN, 1e20f};
    // A few values per axis, so that points meet: each a base, a subnormal
    // or a signed zero, moved a few float steps.
    float values[3][4];
    for (auto& axis : values) {
        for (float& v : axis) {
            switch (Below(rng, 3)) {
                case 0: v = Chance(rng, 0.5) ? 0.0f : -0.0f; break;
                // Bit patterns 0 to 8 are zero and the eight smallest subnormals.
                case 1: v = FloatFromBits(uint32_t(Below(rng, 9))); break;
                default: v = Step(Pick(rng, bases), Below(rng, 7) - 3); break;
            }
            if (Chance(rng, 0.3)) v = -v;
        }
    }
    for (int32_t k = 0; k < n; ++k) {
        float p[3];
        // Four values per axis allow only 64 combinations, so points repeat often. Three
        // coordinates in ten are then drawn again with a shift of -2 to 2 steps, which may also be
        // none.
        for (int a = 0; a < 3; ++a) p[a] = Step(values[a][Below(rng, 4)], Chance(rng, 0.7) ? 0 : Below(rng, 5) - 2);
        Push(rng, &c, p);
    }
    AddRandomFacesAndLinks(rng, &c);
    return c;
}

// Packs a cube of points just over the distance apart, so few of them merge and cells stay full: a
// cell 4 distances wide holds about 64 points that all have to be compared.
RandomMeshCase MakeCrowdedCellCase(std::mt19937_64& rng, int32_t max_vertices) {
    RandomMeshCase c = Begin(rng, RandomDialogDistance(rng));
    const double d = c.Settings.Distance;
    const int32_t n = DrawCount(rng, max_vertices);
    // The smallest excess, 1e-7, is below the relative step of a float32, so rounding decides
    // which neighbours are within the distance.
    const double overs[] = {1.0 / 1024.0, 1.0 / 1048576.0, 1e-7};
    const double spacing = d * (1.0 + Pick(rng, overs));
    // Uses about four fifths of the vertices: n = 1000 gives side 9 and 729 points, which leaves
    // room for outliers and partners. At the minimum of 8 vertices the cube of side 2 fills the
    // mesh.
    const int32_t side = std::max(2, int32_t(std::cbrt(double(n) * 0.8)));
    const double origin = Chance(rng, 0.7) ? 0.0 : double(Below(rng, 2001) - 1000) * d;
    for (int32_t z = 0; z < side; ++z) {
        for (int32_t y = 0; y < side; ++y) {
            for (int32_t x = 0; x < side; ++x) {
                const float p[3] = {float(origin + x * spacing), float(origin + y * spacing),
                                    float(origin + z * spacing)};
                Push(rng, &c, p);
            }
        }
    }
    Shuffle(rng, &c);
    // Vertices below this index are cube points. Everything added later goes behind them, so
    // partners are drawn from the cube alone.
    const int32_t block = int32_t(c.Mesh.Vertices.size());
    const double extent = double(side) * spacing;
    for (int32_t k = 0; k < 1 + n / 40 && int32_t(c.Mesh.Vertices.size()) < n; ++k) {
        // Outliers inside the block.
        const float p[3] = {float(origin + Uniform(rng, 0, extent)), float(origin + Uniform(rng, 0, extent)),
                            float(origin + Uniform(rng, 0, extent))};
        Push(rng, &c, p);
    }
    while (int32_t(c.Mesh.Vertices.size()) < n) {
        const VertexRecord& v = c.Mesh.Vertices[size_t(Below(rng, block))];
        const float p[3] = {v.X, v.Y, v.Z};
        PushPartners(rng, &c, p, 1, n);
    }
    // Usually skipped, so that outliers and partners mostly come after a cube that has already
    // been merged.
    if (Chance(rng, 0.3)) Shuffle(rng, &c);
    AddRandomFacesAndLinks(rng, &c);
    return c;
}

RandomMeshCase MakeWalkedCrowdCase(std::mt19937_64& rng, int32_t max_vertices) {
    RandomMeshCase c = Begin(rng, RandomDialogDistance(rng));
    c.Settings.MiddlePoint = Chance(rng, 0.9) ? 1 : 0;
    const double d = c.Settings.Distance;
    const int32_t n = DrawCount(rng, max_vertices);
    MergeFollower follow(d, c.Settings.MiddlePoint != 0);
    auto add = [&](const float p[3]) {
        Push(rng, &c, p, 1.0);
        follow.Feed(p);
    };
    float spot[3] = {0.0f, 0.0f, 0.0f};
    if (Chance(rng, 0.6)) {
        for (float& s : spot) s = float(Uniform(rng, -3.0, 3.0) * d);
    }
    // A point up to spread distances from the spot, or the spot itself.
    auto near_spot = [&](double spread) {
        float p[3] = {spot[0], spot[1], spot[2]};
        if (spread > 0.0) {
            for (float& v : p) v = float(double(v) + Uniform(rng, -spread, spread) * d);
        }
        add(p);
    };
    const double spreads[] = {0.0, 0.0, 1e-3, 0.05, 1.0 / 4096.0};
    const double spread = Pick(rng, spreads);
    // Shells just inside, at and just past the distance, and balls whose
    // bounds lie within reach of the spot, about at it, or beyond it.
    const double radii[] = {1.003, 1.0 + 1.0 / 1024.0, 1.0 + 1.0 / 1048576.0, 1.0, 1.0 - 1.0 / 1048576.0, 0.999, 0.6};
    const double widths[] = {0.45, 1.1, 1.1547, 1.16, 2.0};
    const bool shell = Chance(rng, 0.6);
    const double radius = shell ? Pick(rng, radii) : 0.5 * Pick(rng, widths);
    // Starts on cube layers 2 distances apart, at least 4 from the spot,
    // the outer layers first: every walk passes only vertices already walked.
    // Few enough that every walk ends (about 20 steps each), or so many that
    // the walks take the whole mesh and crowds split below their sub-cells.
    const int32_t kept = std::max(4, std::min(n / (Chance(rng, 0.5) ? 40 : 10), 600));
    std::vector<int32_t> starts;
    for (int32_t layer = 2; int32_t(starts.size()) < 3 * kept; ++layer) {
        std::vector<int32_t> ring;
        for (int32_t i = -layer; i <= layer; ++i) {
            for (int32_t j = -layer; j <= layer; ++j) {
                for (int32_t k = -layer; k <= layer; ++k) {
                    if (std::max({std::abs(i), std::abs(j), std::abs(k)}) == layer) ring.insert(ring.end(), {i, j, k});
                }
            }
        }
        starts.insert(starts.begin(), ring.begin(), ring.end());
    }
    starts.erase(starts.begin(), starts.end() - std::ptrdiff_t(3) * kept);
    for (size_t s = 0; s < size_t(kept); ++s) {
        const float p[3] = {float(spot[0] + 2.0 * d * starts[3 * s]), float(spot[1] + 2.0 * d * starts[3 * s + 1]),
                            float(spot[2] + 2.0 * d * starts[3 * s + 2])};
        add(p);
    }
    // Walks, the highest index first, with queries at the spot between them,
    // so that crowd members come within reach of a spot already asked about.
    const double query_odds = Chance(rng, 0.5) ? 0.2 : 0.0;
    for (int32_t m = kept; m-- > 0 && int32_t(c.Mesh.Vertices.size()) < n;) {
        std::normal_distribution<double> unit(0.0, 1.0);
        double dir[3] = {unit(rng), unit(rng), unit(rng)};
        const double length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]) + 1e-300;
        const double r = (shell ? radius : radius * std::cbrt(Uniform(rng, 0.0, 1.0))) * d / length;
        const double target[3] = {spot[0] + dir[0] * r, spot[1] + dir[1] * r, spot[2] + dir[2] * r};
        for (int step = 0; step < 200 && int32_t(c.Mesh.Vertices.size()) < n; ++step) {
            if (Chance(rng, query_odds)) near_spot(spread);
            const VertexRecord& at = follow.Kept[size_t(m)];
            const double to[3] = {target[0] - at.X, target[1] - at.Y, target[2] - at.Z};
            const double left = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
            const bool last = left <= 0.45 * d;
            const double scale = last ? 2.0 : 0.9 * d / left;
            const float p[3] = {float(at.X + to[0] * scale), float(at.Y + to[1] * scale), float(at.Z + to[2] * scale)};
            add(p);
            if (last) break;
        }
    }
    // Queries at and near the spot, and pulls of crowd members a little way
    // in or out, which move the answers of the spot's queries.
    while (int32_t(c.Mesh.Vertices.size()) < n) {
        if (Chance(rng, 0.7)) {
            near_spot(Chance(rng, 0.5) ? 0.0 : spread);
            continue;
        }
        const VertexRecord& a = follow.Kept[size_t(Below(rng, kept))];
        const double to[3] = {double(spot[0]) - a.X, double(spot[1]) - a.Y, double(spot[2]) - a.Z};
        const double length = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]) + 1e-300;
        const double pulls[] = {0.01, -0.01, 0.002, -0.002, 0.5};
        const double pull = Pick(rng, pulls) * d / length;
        const float p[3] = {float(a.X + to[0] * pull), float(a.Y + to[1] * pull), float(a.Z + to[2] * pull)};
        add(p);
    }
    AddRandomFacesAndLinks(rng, &c);
    return c;
}
