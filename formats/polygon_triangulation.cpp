#include "polygon_triangulation.h"

#include <cmath>

#include "polygon_ears.h"

namespace {

// Below this many corners the ear test looks at every corner of the ring,
// and ears are cut one after another as a fan, so that a convex polygon
// becomes (0, i, i + 1).
constexpr size_t kIndexFrom = 64;

void Emit(uint32_t a, uint32_t b, uint32_t c, uint32_t** out) {
    (*out)[0] = a;
    (*out)[1] = b;
    (*out)[2] = c;
    *out += 3;
}

// How hard the clipper looks for an ear before cutting a corner anyway.
enum class Pass {
    Ears,     // proper ears only
    Flat,     // also corners of zero area (on a line or repeated)
    Convex,   // also any convex corner: the polygon crosses itself
    Any,      // any corner at all
};

Pass Harder(Pass pass) { return pass == Pass::Ears ? Pass::Flat : pass == Pass::Flat ? Pass::Convex : Pass::Any; }

// Whether the corner turns by so little that cutting it off removes no area
// worth a triangle.
bool IsFlat(const double* plane, uint32_t p, uint32_t c, uint32_t n, double cross) {
    const double* a = plane + 2 * size_t(p);
    const double* b = plane + 2 * size_t(c);
    const double* d = plane + 2 * size_t(n);
    const double e1 = (b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]);
    const double e2 = (d[0] - b[0]) * (d[0] - b[0]) + (d[1] - b[1]) * (d[1] - b[1]);
    return std::fabs(cross) <= 1e-12 * (e1 + e2);
}

// The fan (0, i, i + 1); false when one of its triangles has area, as the
// fan of a polygon whose loops cancel has.
bool Fan(const float* positions, const int32_t* corners, size_t k, uint32_t** out) {
    const float* o = positions + 3 * size_t(corners[0]);
    bool flat = true;
    for (size_t i = 1; i + 1 < k; ++i) {
        const float* p = positions + 3 * size_t(corners[i]);
        const float* q = positions + 3 * size_t(corners[i + 1]);
        const double u[3] = {double(p[0]) - o[0], double(p[1]) - o[1], double(p[2]) - o[2]};
        const double v[3] = {double(q[0]) - o[0], double(q[1]) - o[1], double(q[2]) - o[2]};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const double uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
        const double vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        flat = flat && n[0] * n[0] + n[1] * n[1] + n[2] * n[2] <= 1e-12 * uu * vv;
        Emit(0, uint32_t(i), uint32_t(i + 1), out);
    }
    return flat;
}

}  // namespace

size_t TriangulatePolygon(const float* positions, const int32_t* corners, size_t k, uint32_t* out,
                          TriangulationScratch* scratch, bool* inside) {
    if (inside != nullptr) {
        *inside = true;
    }
    if (k < 3) {
        return 0;
    }
    uint32_t* const first = out;
    if (k == 3) {
        Emit(0, 1, 2, &out);
        return 1;
    }
    // Newell's normal, about the first corner so that far-off polygons keep
    // their digits.
    const float* origin = positions + 3 * size_t(corners[0]);
    double normal[3] = {0, 0, 0};
    for (size_t i = 1; i + 1 < k; ++i) {
        const float* p = positions + 3 * size_t(corners[i]);
        const float* q = positions + 3 * size_t(corners[i + 1]);
        const double u[3] = {double(p[0]) - origin[0], double(p[1]) - origin[1], double(p[2]) - origin[2]};
        const double v[3] = {double(q[0]) - origin[0], double(q[1]) - origin[1], double(q[2]) - origin[2]};
        normal[0] += u[1] * v[2] - u[2] * v[1];
        normal[1] += u[2] * v[0] - u[0] * v[2];
        normal[2] += u[0] * v[1] - u[1] * v[0];
    }
    int drop = 0;
    for (int axis = 1; axis < 3; ++axis) {
        if (std::fabs(normal[axis]) > std::fabs(normal[drop])) {
            drop = axis;
        }
    }
    const bool finite = std::isfinite(normal[0]) && std::isfinite(normal[1]) && std::isfinite(normal[2]);
    if (!finite || normal[drop] == 0) {
        const bool flat = Fan(positions, corners, k, &out);
        if (inside != nullptr) {
            *inside = !finite || flat;
        }
        return size_t(out - first) / 3;
    }
    // Project so that the polygon winds counter-clockwise in (u, v); the
    // coordinates stay the file's own, so that points on a line in an axis
    // plane stay exactly on it.
    const int u_axis = (drop + 1) % 3;
    const int v_axis = (drop + 2) % 3;
    const double flip = normal[drop] > 0 ? 1.0 : -1.0;
    TriangulationScratch& s = *scratch;
    s.Plane.resize(2 * k);
    s.Prev.resize(k);
    s.Next.resize(k);
    s.Indexed = false;
    s.WindingWork = 0;
    s.Work = 0;
    double* plane = s.Plane.data();
    for (size_t i = 0; i < k; ++i) {
        const float* p = positions + 3 * size_t(corners[i]);
        plane[2 * i] = p[u_axis];
        plane[2 * i + 1] = flip * p[v_axis];
        s.Prev[i] = uint32_t(i == 0 ? k - 1 : i - 1);
        s.Next[i] = uint32_t(i + 1 == k ? 0 : i + 1);
    }

    // Corners repeated one after another first: an edge of no length has no
    // side to test an ear against.
    size_t remaining = k;
    uint32_t cur = 0;
    for (size_t i = 0; i < k && remaining > 3; ++i) {
        const uint32_t n = s.Next[cur];
        if (SamePlace(plane, cur, n)) {
            Emit(s.Prev[cur], cur, n, &out);
            RemoveCorner(&s, cur);
            --remaining;
        }
        cur = n;
    }
    const bool large = remaining >= kIndexFrom;
    if (large) {
        BuildEarIndex(&s, cur, remaining);
    }

    // Ear clipping. Cutting the corner after the next one keeps the ears of
    // a large polygon small, which keeps the grid's searches short. When a
    // whole round finds nothing, the next round is less choosy. Once the ear
    // tests have looked at many times k corners (long straight runs, whose
    // only proper cut is a fan of slivers, or a polygon that crosses itself),
    // corners of zero area are cut at once and a forced cut no longer sends
    // the search back to proper ears, so that time stays bounded.
    const size_t patience = 64 * k + 4096;
    bool forced = false;
    Pass pass = Pass::Ears;
    if (!large) {
        cur = s.Next[cur];
    }
    uint32_t stop = cur;
    while (remaining > 3) {
        const uint32_t p = s.Prev[cur];
        const uint32_t n = s.Next[cur];
        const double cross = PlaneCross(plane, p, cur, n);
        bool cut = cross > 0 && IsEar(&s, cur);
        if (!cut && pass != Pass::Ears && IsFlat(plane, p, cur, n, cross)) {
            cut = true;
        } else if (!cut && (pass == Pass::Any || (pass == Pass::Convex && cross > 0))) {
            cut = true;
            forced = true;
        }
        if (cut) {
            Emit(p, cur, n, &out);
            RemoveCorner(&s, cur);
            --remaining;
            cur = large ? s.Next[n] : n;
            stop = cur;
            if (s.Work < patience) {
                pass = Pass::Ears;
            } else if (pass == Pass::Ears) {
                pass = Pass::Flat;
            }
            continue;
        }
        cur = n;
        if (cur == stop) {
            pass = Harder(pass);
        }
    }
    // The last triangle, which turns against the polygon when its loops
    // cross.
    const bool backwards = PlaneCross(plane, s.Prev[cur], cur, s.Next[cur]) < 0;
    Emit(s.Prev[cur], cur, s.Next[cur], &out);
    if (inside != nullptr) {
        *inside = !forced && !backwards;
    }
    return size_t(out - first) / 3;
}
