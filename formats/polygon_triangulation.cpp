#include "polygon_triangulation.h"

#include <cmath>

namespace {

// Twice the signed area of (a, b, c) in the plane.
double Cross(const double* plane, uint32_t a, uint32_t b, uint32_t c) {
    const double ax = plane[2 * a], ay = plane[2 * a + 1];
    return (plane[2 * b] - ax) * (plane[2 * c + 1] - ay) - (plane[2 * b + 1] - ay) * (plane[2 * c] - ax);
}

bool SamePoint(const double* plane, uint32_t a, uint32_t b) {
    return plane[2 * a] == plane[2 * b] && plane[2 * a + 1] == plane[2 * b + 1];
}

// Whether the corner cur of the remaining polygon can be cut off: convex, and
// no other remaining corner inside or on the triangle (a corner at the same
// place as one of the triangle's own does not count: repeated points).
bool IsEar(const double* plane, const uint32_t* next, uint32_t prev, uint32_t cur, uint32_t after) {
    if (Cross(plane, prev, cur, after) <= 0) {
        return false;
    }
    for (uint32_t v = next[after]; v != prev; v = next[v]) {
        if (SamePoint(plane, v, prev) || SamePoint(plane, v, cur) || SamePoint(plane, v, after)) {
            continue;
        }
        if (Cross(plane, prev, cur, v) >= 0 && Cross(plane, cur, after, v) >= 0 && Cross(plane, after, prev, v) >= 0) {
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
    uint32_t cur = 0;
    while (remaining > 3) {
        bool cut = false;
        // A proper ear first; failing that a corner of zero area (collinear or
        // repeated), which removes nothing from the polygon's area.
        for (int kind = 0; kind < 2 && !cut; ++kind) {
            for (size_t step = 0; step < remaining; ++step) {
                const uint32_t p = prev[cur];
                const uint32_t n = next[cur];
                const bool ear = kind == 0 ? IsEar(plane, next, p, cur, n) : Cross(plane, p, cur, n) == 0;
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
    const uint32_t hub = cur;
    for (uint32_t a = next[hub]; next[a] != hub; a = next[a]) {
        Emit(hub, a, next[a], &out);
    }
    return size_t(out - first) / 3;
}
