// MergeNearPoints on meshes decoded from the fuzzer's bytes, against the
// literal merge, byte for byte, plus the invariants that hold whatever the
// oracle says.
//
// Input layout (missing bytes read as zero):
//   byte 0      vertex count - 1 (1..255), or 0xFF for a large mesh: then
//               three more bytes give a pattern of 1..64 vertices, 8..39
//               copies of it and the step between copies, so that the search
//               index spreads over thousands of cells and must grow
//   byte 1      face count (0..255)
//   byte 2      link count (0..255)
//   byte 3      bit 0: middle point; bits 1..7: distance choice
//   [2 bytes]   dialog distance 0.1 or 1..500 (choices 112..119 ignore them
//               for one of the core-only distances 0, subnormal, 1e30, +inf),
//               or [4 bytes] raw float bits (choices 120..127)
//   per vertex  a selection byte, then three coordinate codes (one byte each,
//               four more bytes of raw float bits after code 0xFF); for a
//               large mesh only the pattern's vertices
//   per face    three corner bytes (two each for a large mesh), reduced into
//               0..n-1
//   per link    one vertex byte (two for a large mesh), reduced into 0..n-1
//
// Coordinates come from a palette that makes collisions, exact ties, chains
// and moving targets likely: small integers, multiples and halves of the
// distance with their float neighbours, 0.1f, signed zeros, NaN (quiet and
// signalling), infinities, FLT_MAX, denormals, huge values whose float step
// exceeds the distance, far stray coordinates, the coordinates where the
// search index's cell keys turn from cell numbers into float ranks, and
// coordinates crafted against cell keys (aliasing low key bits, strides).
// Distances include zero, subnormal and infinite ones.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "literal_merge.h"
#include "near_point_merge.h"
#include "sorted_merge.h"

namespace {

void Require(bool ok) {
    if (!ok) {
        __builtin_trap();
    }
}

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint32_t Word() {
        uint32_t w = 0;
        for (int k = 0; k < 4; ++k) w |= uint32_t(Byte()) << (8 * k);
        return w;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

float FromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

float DecodeDistance(ByteReader& in, uint8_t choice) {
    if (choice >= 120) {
        return FromBits(in.Word());  // rare: any float at all
    }
    const unsigned lo = in.Byte();
    const unsigned hi = in.Byte();
    const unsigned pick = (lo | (hi << 8)) % 501;  // 0 -> 0.1f, else 1..500
    if (choice >= 112) {
        // Distances the core accepts but the dialog cannot give: zero and
        // subnormal ones (below what a cell can resolve), huge and infinite.
        const float core_only[] = {0.0f, std::numeric_limits<float>::denorm_min(), 1e-40f, 1e-38f, 1e-35f,
                                   FLT_MIN, 1e30f, std::numeric_limits<float>::infinity()};
        return core_only[choice - 112];
    }
    if (choice < 16) {
        // The small distances make most of the palette's multiples collide.
        return choice == 0 ? 0.1f : float(choice);
    }
    return pick == 0 ? 0.1f : float(pick);
}

// Coordinates crafted against a search grid's keys: subnormals, points whose
// cells lie 2^21 cells apart (at cell widths of 1, 2.5 and 20 distances), or
// 2^21 float steps apart far out where keys are float ranks, and cells on a
// regular stride in key space.
float CraftedCoordinate(uint8_t code, float d) {
    const double slack = 1.0 + 1.0 / 1048576.0;
    const double wide = 20.0 * double(d) * slack;
    switch (code) {
        case 228: return FromBits(0x00000002u);
        case 229: return FromBits(0x80000003u);
        case 230: return FromBits(0x007FFFFFu);  // the largest subnormal
        case 231: return float(2097152.0 * wide);
        case 232: return float(2097152.0 * 2.5 * double(d) * slack);
        case 233: return float(-2097152.0 * double(d));
        case 234: return FromBits(0x5F000000u);
        case 235: return FromBits(0x5F000000u + (1u << 21));
        case 236: return FromBits(0xDF000000u + (2u << 21) + 1u);
        case 237: return float(1024.0 * wide);
        case 238: return float(65536.0 * 2.5 * double(d) * slack);
        default: return float(4097.0 * double(d));
    }
}

float DecodeCoordinate(ByteReader& in, float distance) {
    const uint8_t code = in.Byte();
    const float d = std::isfinite(distance) && distance > 0.0f ? distance : 1.0f;
    if (code < 64) {
        // Multiples of half the distance, -16 .. 15.5 times it.
        return float(int(code) - 32) * 0.5f * d;
    }
    if (code < 96) {
        // The float neighbours of a multiple of the distance: ties at exactly
        // the distance and just beyond it.
        const float base = float(int(code & 7) - 4) * d;
        const float toward = (code & 8) ? std::numeric_limits<float>::infinity()
                                        : -std::numeric_limits<float>::infinity();
        const float once = std::nextafter(base, toward);
        return (code & 16) ? std::nextafter(once, toward) : once;
    }
    if (code < 160) {
        return float(int(code) - 128);  // small integers
    }
    if (code < 176) {
        return float(int(code) - 168) * 0.1f;
    }
    switch (code) {
        case 176: return 0.0f;
        case 177: return -0.0f;
        case 178: return std::numeric_limits<float>::quiet_NaN();
        case 179: return FromBits(0x7FA00001u);  // signalling NaN
        case 180: return FromBits(0xFFC00000u);  // negative NaN
        case 181: return std::numeric_limits<float>::infinity();
        case 182: return -std::numeric_limits<float>::infinity();
        case 183: return FLT_MAX;
        case 184: return -FLT_MAX;
        case 185: return std::nextafter(FLT_MAX, 0.0f);
        case 186: return FLT_MIN;
        case 187: return std::numeric_limits<float>::denorm_min();
        case 188: return -std::numeric_limits<float>::denorm_min();
        case 189: return FromBits(0x00400000u);  // a middling denormal
        case 190: return 1e30f;
        case 191: return std::nextafter(1e30f, FLT_MAX);
        case 192: return -1e30f;
        case 193: return 16777216.0f;  // 2^24: float steps of 2 from here
        case 194: return 16777218.0f;
        case 195: return 1e8f;
        case 196: return 1e8f + 8.0f;
        case 197: return 0.1f;
        case 198: return 0.05f;
        case 199: return 3.0000002f;
        case 200: return 5.0f;
        case 201: return 1000.0f;
        case 202: return 999.999f;
        case 203: return 1e-30f;
        default: break;
    }
    if (code < 228) {
        return float(int(code) - 204) * 0.25f * d + 0.001f;  // jittered grid
    }
    if (code < 240) {
        return CraftedCoordinate(code, d);
    }
    if (code < 250) {
        // Where the search index's keys change from cell numbers to float
        // ranks, for each cell width it can use, and the next float up.
        const double widths[] = {1.25, 2.5, 5.0, 10.0, 20.0};
        const float edge = float(16777216.0 * widths[(code - 240) / 2] * double(d) * (1.0 + 1.0 / 1048576.0));
        return (code & 1) ? std::nextafter(edge, FLT_MAX) : edge;
    }
    switch (code) {
        case 250: return 1e10f;  // stray vertices far from the rest
        case 251: return 1e20f;
        case 252: return 3.4e38f;
        case 253: return -3.4e38f;
        case 254: return -1e10f;
        default: break;
    }
    return FromBits(in.Word());
}

bool IsFinite(const VertexRecord& v) { return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z); }

template <typename T>
bool SameBytes(const T* a, const T* b, size_t count) {
    return count == 0 || std::memcmp(a, b, sizeof(T) * count) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteReader in(data, size);
    const uint8_t count_code = in.Byte();
    const bool large = count_code == 0xFF;
    int32_t pattern = int32_t(count_code) + 1;
    int32_t copies = 1;
    uint8_t step_code = 0;
    if (large) {
        pattern = in.Byte() % 64 + 1;
        copies = 8 + in.Byte() % 32;
        step_code = in.Byte();
    }
    const int32_t n = pattern * copies;
    const int32_t m = in.Byte();
    const int32_t g = in.Byte();
    const uint8_t flags = in.Byte();
    const int32_t middle_point = flags & 1;
    const float distance = DecodeDistance(in, uint8_t(flags >> 1));

    std::vector<VertexRecord> vertices(static_cast<size_t>(n));
    for (int32_t k = 0; k < pattern; ++k) {
        VertexRecord& v = vertices[size_t(k)];
        const uint8_t sel = in.Byte();
        // Any nonzero value selects; most vertices are selected.
        v.Selected = (sel % 8 == 0) ? 0 : int32_t(uint32_t(sel) * 0x01010101u);
        v.X = DecodeCoordinate(in, distance);
        v.Y = DecodeCoordinate(in, distance);
        v.Z = DecodeCoordinate(in, distance);
    }
    // Copies of the pattern, shifted along X by the step and along Y every
    // eighth copy; the step is 1..256 distances, so that copies a few dozen
    // distances apart land in cells of their own.
    const float unit = std::isfinite(distance) && distance > 0.0f ? distance : 1.0f;
    const float step = float(int(step_code) + 1) * unit;
    for (int32_t k = pattern; k < n; ++k) {
        const int32_t copy = k / pattern;
        const int32_t row = copy / 8;
        VertexRecord& v = vertices[size_t(k)];
        v = vertices[size_t(k % pattern)];
        v.X += float(copy) * step;
        v.Y += float(row) * step;
    }
    for (int32_t k = 0; k < n; ++k) {
        VertexRecord& v = vertices[size_t(k)];
        // Host fields that are not numbers, different in every record.
        v.HostField[0] = 0x7F800001u + uint32_t(k);
        v.HostField[1] = 0xFFA00000u ^ (uint32_t(k) * 0x9E3779B9u);
    }
    auto index = [&]() -> int32_t {
        const uint32_t lo = in.Byte();
        const uint32_t hi = large ? in.Byte() : 0u;
        return int32_t((lo | (hi << 8)) % uint32_t(n));
    };
    std::vector<FaceRecord> faces(static_cast<size_t>(m));
    for (int32_t f = 0; f < m; ++f) {
        FaceRecord& r = faces[size_t(f)];
        r.V0 = index();
        r.V1 = index();
        r.V2 = index();
        r.HostField[0] = 0x7FC00000u + uint32_t(f);
        r.HostField[1] = ~uint32_t(f);
    }
    std::vector<LinkRecord> links(static_cast<size_t>(g));
    for (int32_t l = 0; l < g; ++l) {
        LinkRecord& r = links[size_t(l)];
        r.Vertex = index();
        for (int h = 0; h < 5; ++h) r.HostField[h] = (uint32_t(l) << 8) | uint32_t(h) | 0x7F800000u;
    }

    // The fast merge.
    std::vector<VertexRecord> fv = vertices;
    std::vector<FaceRecord> ff = faces;
    std::vector<LinkRecord> fl = links;
    std::vector<int32_t> f_new(static_cast<size_t>(n), -7), f_removed(static_cast<size_t>(n), -7);
    MergeResult fr{-1, -1, -1};
    const MergeSettings settings{distance, middle_point};
    const bool ok = MergeNearPoints(MeshArrays{fv.data(), n, ff.data(), m, fl.data(), g}, settings, f_new.data(),
                                    f_removed.data(), &fr);
    Require(ok);

    // The literal merge.
    std::vector<VertexRecord> lv = vertices;
    std::vector<FaceRecord> lf = faces;
    std::vector<LinkRecord> ll = links;
    std::vector<int32_t> l_new(static_cast<size_t>(n), -7), l_removed(static_cast<size_t>(n), -7);
    const MergeResult lr = LiteralMergeNearPoints(MeshArrays{lv.data(), n, lf.data(), m, ll.data(), g}, settings,
                                                  l_new.data(), l_removed.data());

    // Byte for byte the same.
    Require(fr.VertexCount == lr.VertexCount && fr.LinkCount == lr.LinkCount &&
            fr.RemovedCount == lr.RemovedCount);
    Require(SameBytes(f_removed.data(), l_removed.data(), size_t(n)));
    Require(SameBytes(f_new.data(), l_new.data(), size_t(n)));
    Require(fr.VertexCount >= 0 && fr.VertexCount <= n);
    Require(fr.LinkCount >= 0 && fr.LinkCount <= g);
    Require(SameBytes(fv.data(), lv.data(), size_t(fr.VertexCount)));
    Require(SameBytes(ff.data(), lf.data(), size_t(m)));
    Require(SameBytes(fl.data(), ll.data(), size_t(fr.LinkCount)));

    // The merge for vertices in no order, which the fast merge takes only for
    // meshes larger than these, with Middle point both where few join and
    // where many do: where it answers (a positive finite distance), the
    // literal flags, new indices and, with Middle point, the moved
    // positions; where it declines, the vertices as they came.
    for (int many_join = 0; distance > 0.0f && std::isfinite(distance) && many_join <= middle_point; ++many_join) {
        std::vector<VertexRecord> sv = vertices;
        std::vector<int32_t> s_new(static_cast<size_t>(n), -7), s_removed(static_cast<size_t>(n), -7);
        const int32_t sorted = DecideSortedMerges(sv.data(), n, double(distance), middle_point != 0, s_new.data(),
                                                  s_removed.data(), many_join != 0);
        if (sorted < 0) {
            Require(SameBytes(sv.data(), vertices.data(), size_t(n)));
        } else {
            Require(sorted == lr.RemovedCount);
            Require(SameBytes(s_removed.data(), l_removed.data(), size_t(n)));
            Require(SameBytes(s_new.data(), l_new.data(), size_t(n)));
            for (int32_t k = 0; k < n; ++k) {
                if (s_removed[size_t(k)] == 0) {
                    const VertexRecord& a = sv[size_t(k)];
                    const VertexRecord& b = lv[size_t(s_new[size_t(k)])];
                    Require(SameBytes(&a.X, &b.X, 1) && SameBytes(&a.Y, &b.Y, 1) && SameBytes(&a.Z, &b.Z, 1));
                }
            }
        }
    }

    // Invariants of any correct merge, checked on the fast result.
    const int32_t left = fr.VertexCount;
    Require(fr.RemovedCount >= 0 && fr.RemovedCount < n && left == n - fr.RemovedCount);
    Require(f_removed[0] == 0 && f_new[0] == 0);
    int32_t removed_so_far = 0;
    for (int32_t k = 0; k < n; ++k) {
        const VertexRecord& before = vertices[size_t(k)];
        const int32_t r = f_removed[size_t(k)];
        const int32_t to = f_new[size_t(k)];
        Require(r == 0 || r == 1);
        Require(to >= 0 && to < left);
        if (r == 1) {
            // Only a selected vertex with a finite position joins, and only a
            // selected finite one that came earlier absorbs it.
            Require(before.Selected != 0 && IsFinite(before));
            ++removed_so_far;
            continue;
        }
        Require(to == k - removed_so_far);
        const VertexRecord& after = fv[size_t(to)];
        Require(after.HostField[0] == before.HostField[0] && after.HostField[1] == before.HostField[1] &&
                after.Selected == before.Selected);
        if (before.Selected == 0 || !IsFinite(before) || middle_point == 0 || fr.RemovedCount == 0) {
            Require(SameBytes(&after, &before, 1));
        } else {
            Require(IsFinite(after));  // a midpoint never leaves the float range
        }
    }
    Require(removed_so_far == fr.RemovedCount);
    for (int32_t k = 0; k < n; ++k) {
        if (f_removed[size_t(k)] == 1) {
            // The survivor it joined was selected and finite to begin with.
            const VertexRecord& into = fv[size_t(f_new[size_t(k)])];
            Require(into.Selected != 0 && IsFinite(into));
        }
    }
    if (fr.RemovedCount == 0) {
        Require(SameBytes(fv.data(), vertices.data(), size_t(n)));
    }

    for (int32_t f = 0; f < m; ++f) {
        const FaceRecord& before = faces[size_t(f)];
        const FaceRecord& after = ff[size_t(f)];
        Require(after.V0 >= 0 && after.V0 < left && after.V1 >= 0 && after.V1 < left && after.V2 >= 0 &&
                after.V2 < left);
        Require(after.V0 == f_new[size_t(before.V0)] && after.V1 == f_new[size_t(before.V1)] &&
                after.V2 == f_new[size_t(before.V2)]);
        Require(std::memcmp(after.HostField, before.HostField, sizeof before.HostField) == 0);
    }

    int32_t kept = 0;
    for (int32_t l = 0; l < g; ++l) {
        const LinkRecord& before = links[size_t(l)];
        if (f_removed[size_t(before.Vertex)] == 1) continue;
        Require(kept < fr.LinkCount);
        const LinkRecord& after = fl[size_t(kept)];
        Require(after.Vertex == f_new[size_t(before.Vertex)] && after.Vertex >= 0 && after.Vertex < left);
        Require(std::memcmp(after.HostField, before.HostField, sizeof before.HostField) == 0);
        ++kept;
    }
    Require(kept == fr.LinkCount);
    return 0;
}
