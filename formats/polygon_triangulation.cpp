#include "polygon_triangulation.h"

#include <cmath>

namespace {

// Twice the signed area of (a, b, c) in the plane.
// The plane coordinates of corner i.
const double* At(const double* plane, uint32_t i) { return plane + 2 * size_t(i); }

double Cross(const double* plane, uint32_t a, uint32_t b, uint32_t c) {
    const double* pa = At(plane, a);
    const double* pb = At(plane, b);
    const double* pc = At(plane, c);
    return (pb[0] - pa[0]) * (pc[1] - pa[1]) - (pb[1] - pa[1]) * (pc[0] - pa[0]);
}

bool SamePoint(const double* plane, uint32_t a, uint32_t b) {
    return At(plane, a)[0] == At(plane, b)[0] && At(plane, a)[1] == At(plane, b)[1];
}

double Cross2(const double* a, const double* b) { return a[0] * b[1] - a[1] * b[0]; }

void Direction(const double* plane, uint32_t from, uint32_t to, double* d) {
    d[0] = At(plane, to)[0] - At(plane, from)[0];
    d[1] = At(plane, to)[1] - At(plane, from)[1];
}

// Whether corner v, at the same place as corner x of the triangle (a, b, c),
// makes the triangle leave the polygon there. Where a polygon touches itself
// its inside near the point is what lies inside the wedges of all corners
// there, so the triangle must lie in v's wedge too, and no edge of v may enter
// the triangle. A repeated point (an edge of no length) blocks nothing.
bool BlocksAtSharedPoint(const double* plane, const uint32_t* prev_of, const uint32_t* next, uint32_t v, uint32_t x,
                         uint32_t a, uint32_t b, uint32_t c) {
    double in[2], out[2];
    Direction(plane, v, prev_of[v], in);
    Direction(plane, v, next[v], out);
    if ((in[0] == 0 && in[1] == 0) || (out[0] == 0 && out[1] == 0)) {
        return false;
    }
    // The triangle's sector at x runs counter-clockwise from e1 to e2.
    const uint32_t first = x == a ? b : x == b ? c : a;
    const uint32_t second = x == a ? c : x == b ? a : b;
    double e1[2], e2[2];
    Direction(plane, x, first, e1);
    Direction(plane, x, second, e2);
    for (const double* f : {in, out}) {
        if (Cross2(e1, f) > 0 && Cross2(f, e2) > 0) {
            return true;
        }
    }
    // A direction into the triangle (towards its centroid, times three).
    const double d[2] = {At(plane, a)[0] + At(plane, b)[0] + At(plane, c)[0] - 3 * At(plane, x)[0],
                         At(plane, a)[1] + At(plane, b)[1] + At(plane, c)[1] - 3 * At(plane, x)[1]};
    const double turn = Cross2(out, in);
    bool inside;
    if (turn > 0) {
        inside = Cross2(out, d) > 0 && Cross2(d, in) > 0;
    } else if (turn < 0) {
        inside = !(Cross2(in, d) >= 0 && Cross2(d, out) >= 0);
    } else {
        const bool straight = out[0] * in[0] + out[1] * in[1] < 0;
        inside = !straight || Cross2(out, d) > 0;
    }
    return !inside;
}

// Whether the corner cur of the remaining polygon can be cut off: convex, and
// no other remaining corner inside or on the triangle, except corners at the
// same place as one of the triangle's own that leave it inside the polygon.
bool IsEar(const double* plane, const uint32_t* prev_of, const uint32_t* next, uint32_t prev, uint32_t cur,
           uint32_t after) {
    if (Cross(plane, prev, cur, after) <= 0) {
        return false;
    }
    for (uint32_t v = next[after]; v != prev; v = next[v]) {
        if (Cross(plane, prev, cur, v) < 0 || Cross(plane, cur, after, v) < 0 || Cross(plane, after, prev, v) < 0) {
            continue;
        }
        const uint32_t x = SamePoint(plane, v, prev) ? prev
                           : SamePoint(plane, v, cur) ? cur
                           : SamePoint(plane, v, after) ? after
                                                        : v;
        if (x == v || BlocksAtSharedPoint(plane, prev_of, next, v, x, prev, cur, after)) {
            return false;
        }
    }
    return true;
}

void Emit(uint32_t a, uint32_t b, uint32_t c, uint32_t** out) {
    (*out)[0] = a;
    (*out)[1] = b;
    (*out)[2] = c;
    *out += 3;
}

}  // namespace

size_t TriangulatePolygon(const float* positions, const int32_t* corners, size_t k, uint32_t* out,
                          TriangulationScratch* scratch) {
    if (k < 3) {
        return 0;
    }
    uint32_t* const first = out;
    if (k == 3) {
        Emit(0, 1, 2, &out);
        return 1;
    }
    // Newell's normal: robust for concave and slightly warped polygons.
    double normal[3] = {0, 0, 0};
    for (size_t i = 0; i < k; ++i) {
        const float* p = positions + 3 * size_t(corners[i]);
        const float* q = positions + 3 * size_t(corners[(i + 1) % k]);
        normal[0] += (double(p[1]) - q[1]) * (double(p[2]) + q[2]);
        normal[1] += (double(p[2]) - q[2]) * (double(p[0]) + q[0]);
        normal[2] += (double(p[0]) - q[0]) * (double(p[1]) + q[1]);
    }
    int drop = 0;
    for (int axis = 1; axis < 3; ++axis) {
        if (std::fabs(normal[axis]) > std::fabs(normal[drop])) {
            drop = axis;
        }
    }
    const bool usable = std::isfinite(normal[0]) && std::isfinite(normal[1]) && std::isfinite(normal[2]) &&
                        normal[drop] != 0;
    if (!usable) {
        for (size_t i = 1; i + 1 < k; ++i) {
            Emit(0, uint32_t(i), uint32_t(i + 1), &out);
        }
        return size_t(out - first) / 3;
    }
    // Project so that the polygon winds counter-clockwise in (u, v).
    const int u_axis = (drop + 1) % 3;
    const int v_axis = (drop + 2) % 3;
    const double flip = normal[drop] > 0 ? 1.0 : -1.0;
    scratch->Plane.resize(2 * k);
    scratch->Prev.resize(k);
    scratch->Next.resize(k);
    double* plane = scratch->Plane.data();
    uint32_t* prev = scratch->Prev.data();
    uint32_t* next = scratch->Next.data();
    for (size_t i = 0; i < k; ++i) {
        const float* p = positions + 3 * size_t(corners[i]);
        plane[2 * i] = p[u_axis];
        plane[2 * i + 1] = flip * p[v_axis];
        prev[i] = uint32_t(i == 0 ? k - 1 : i - 1);
        next[i] = uint32_t(i + 1 == k ? 0 : i + 1);
    }

    size_t remaining = k;
    uint32_t cur = 1;  // a convex polygon becomes the fan (0, i, i + 1)
    while (remaining > 3) {
        bool cut = false;
        // A proper ear first; failing that a corner of zero area (collinear or
        // repeated), which removes nothing from the polygon's area.
        for (int kind = 0; kind < 2 && !cut; ++kind) {
            for (size_t step = 0; step < remaining; ++step) {
                const uint32_t p = prev[cur];
                const uint32_t n = next[cur];
                const bool ear = kind == 0 ? IsEar(plane, prev, next, p, cur, n) : Cross(plane, p, cur, n) == 0;
                if (ear) {
                    Emit(p, cur, n, &out);
                    next[p] = n;
                    prev[n] = p;
                    --remaining;
                    cur = n;
                    cut = true;
                    break;
                }
                cur = next[cur];
            }
        }
        if (!cut) {
            break;  // self-intersecting remainder: fan below
        }
    }
    // The last triangle, or a fan over what is left.
    const uint32_t hub = prev[cur];
    for (uint32_t a = next[hub]; next[a] != hub; a = next[a]) {
        Emit(hub, a, next[a], &out);
    }
    return size_t(out - first) / 3;
}
