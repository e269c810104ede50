#include "polygon_ears.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const double* At(const double* plane, uint32_t i) { return plane + 2 * size_t(i); }

double Cross2(const double* a, const double* b) { return a[0] * b[1] - a[1] * b[0]; }

bool SameDirection(const double* a, const double* b) { return Cross2(a, b) == 0 && a[0] * b[0] + a[1] * b[1] > 0; }

void Direction(const double* plane, uint32_t from, uint32_t to, double* d) {
    d[0] = At(plane, to)[0] - At(plane, from)[0];
    d[1] = At(plane, to)[1] - At(plane, from)[1];
}

bool IsZero(const double* d) { return d[0] == 0 && d[1] == 0; }

// The part of the plane next to a corner that its two edges give to the
// polygon: counter-clockwise from the edge out to the edge in. A corner with
// an edge of no length, or whose edges leave in one direction, gives none.
struct Wedge {
    double Out[2];
    double In[2];
    bool Empty;
};

Wedge WedgeOf(const TriangulationScratch& s, uint32_t v) {
    Wedge w{};
    Direction(s.Plane.data(), v, s.Next[v], w.Out);
    Direction(s.Plane.data(), v, s.Prev[v], w.In);
    w.Empty = IsZero(w.Out) || IsZero(w.In) || SameDirection(w.Out, w.In);
    return w;
}

// Whether direction d lies strictly inside the wedge.
bool InWedge(const Wedge& w, const double* d) {
    if (w.Empty) {
        return false;
    }
    const double turn = Cross2(w.Out, w.In);
    if (turn > 0) {
        return Cross2(w.Out, d) > 0 && Cross2(d, w.In) > 0;
    }
    if (turn < 0) {
        return !(Cross2(w.In, d) >= 0 && Cross2(d, w.Out) >= 0);
    }
    return Cross2(w.Out, d) > 0;  // a straight corner: the half-plane on its left
}

// Whether direction r, turned a little counter-clockwise, lies in the wedge.
bool JustPastInWedge(const Wedge& w, const double* r) {
    if (w.Empty) {
        return false;
    }
    if (SameDirection(r, w.Out)) {
        return true;
    }
    if (SameDirection(r, w.In)) {
        return false;
    }
    return InWedge(w, r);
}

// The winding number of the remaining ring about point q.
int Winding(const TriangulationScratch& s, uint32_t start, const double* q) {
    const double* plane = s.Plane.data();
    int winding = 0;
    uint32_t a = start;
    do {
        const uint32_t b = s.Next[a];
        const double* pa = At(plane, a);
        const double* pb = At(plane, b);
        const double left = (pb[0] - pa[0]) * (q[1] - pa[1]) - (pb[1] - pa[1]) * (q[0] - pa[0]);
        if (pa[1] <= q[1]) {
            winding += pb[1] > q[1] && left > 0 ? 1 : 0;
        } else {
            winding -= pb[1] <= q[1] && left < 0 ? 1 : 0;
        }
        a = b;
    } while (a != start);
    return winding;
}

// Whether the corners at the place of corner x of the ear (a, b, c), x itself
// and those in s.Shared, keep the ear from being cut. Where the outline
// passes a place several times, the polygon next to it is where the most
// wedges of the corners there overlap: their union where they are apart (a
// hole bridged to the outline), their common part where they cross (two
// parts touching at a point). So the ear is cut only when no edge there
// enters the triangle and the triangle lies in as many wedges as any
// direction does. Where every direction lies in as many wedges (a bridge
// walked there and back through a corner, or a remainder of no area), the
// place does not tell, and the winding number of the triangle's centre does.
bool SharedPlaceBlocks(TriangulationScratch* s, uint32_t x, uint32_t a, uint32_t b, uint32_t c) {
    const double* plane = s->Plane.data();
    const uint32_t first = x == a ? b : x == b ? c : a;
    const uint32_t second = x == a ? c : x == b ? a : b;
    double e1[2], e2[2];  // the triangle's sector at x, counter-clockwise from e1 to e2
    Direction(plane, x, first, e1);
    Direction(plane, x, second, e2);
    const double d[2] = {At(plane, a)[0] + At(plane, b)[0] + At(plane, c)[0] - 3 * At(plane, x)[0],
                         At(plane, a)[1] + At(plane, b)[1] + At(plane, c)[1] - 3 * At(plane, x)[1]};

    Wedge wedges[16];
    size_t count = 0;
    wedges[count++] = WedgeOf(*s, x);
    for (const uint32_t v : s->Shared) {
        if (SamePlace(plane, v, x)) {
            if (count == 16) {
                return true;  // a place passed this often: cut elsewhere first
            }
            wedges[count++] = WedgeOf(*s, v);
        }
    }
    if (count == 1) {
        return false;
    }
    size_t holding_d = 0;
    for (size_t i = 0; i < count; ++i) {
        for (const double* f : {wedges[i].Out, wedges[i].In}) {
            if (!IsZero(f) && Cross2(e1, f) > 0 && Cross2(f, e2) > 0) {
                return true;
            }
        }
        holding_d += InWedge(wedges[i], d) ? 1 : 0;
    }
    // Every direction but those of the edges lies just past one of them.
    size_t fewest = count, most = 0;
    for (size_t i = 0; i < count; ++i) {
        for (const double* r : {wedges[i].Out, wedges[i].In}) {
            if (IsZero(r)) {
                continue;
            }
            size_t holding = 0;
            for (size_t j = 0; j < count; ++j) {
                holding += JustPastInWedge(wedges[j], r) ? 1 : 0;
            }
            fewest = std::min(fewest, holding);
            most = std::max(most, holding);
        }
    }
    if (fewest < most) {
        return holding_d < most;
    }
    const size_t ring = s->Prev.size();
    if (s->WindingWork > 4 * ring + 4096) {
        return true;  // spent: cut elsewhere, or by force
    }
    s->WindingWork += ring;
    const double centre[2] = {(At(plane, a)[0] + At(plane, b)[0] + At(plane, c)[0]) / 3,
                              (At(plane, a)[1] + At(plane, b)[1] + At(plane, c)[1]) / 3};
    return Winding(*s, x, centre) == 0;
}

// The cell along one axis of coordinate t.
uint32_t Cell(const TriangulationScratch& s, int axis, double t) {
    const double c = (t - s.Origin[axis]) * s.CellsPer[axis];
    if (!(c > 0)) {
        return 0;
    }
    return c >= double(s.Cells[axis] - 1) ? s.Cells[axis] - 1 : uint32_t(c);
}

// Calls visit(v) for every corner in a cell the triangle (a, b, c) touches,
// row by row, while it returns true; false when a call returned false.
template <typename Visit>
bool ForCellsOf(TriangulationScratch& s, uint32_t a, uint32_t b, uint32_t c, Visit visit) {
    const double* plane = s.Plane.data();
    const double* t[3] = {At(plane, a), At(plane, b), At(plane, c)};
    const double low = std::min({t[0][1], t[1][1], t[2][1]});
    const double high = std::max({t[0][1], t[1][1], t[2][1]});
    const uint32_t first_row = Cell(s, 1, low), last_row = Cell(s, 1, high);
    for (uint32_t row = first_row; row <= last_row; ++row) {
        // The triangle's extent along u within the row's band of v.
        const double y0 = std::max(low, s.Origin[1] + double(row) / s.CellsPer[1]);
        const double y1 = std::min(high, s.Origin[1] + double(row + 1) / s.CellsPer[1]);
        double left = 0, right = 0;
        bool any = false;
        const auto take = [&](double x) {
            left = any ? std::min(left, x) : x;
            right = any ? std::max(right, x) : x;
            any = true;
        };
        for (int i = 0; i < 3; ++i) {
            const double* p = t[i];
            const double* q = t[(i + 1) % 3];
            if (p[1] >= y0 && p[1] <= y1) {
                take(p[0]);
            }
            for (const double y : {y0, y1}) {
                if ((p[1] < y && q[1] > y) || (p[1] > y && q[1] < y)) {
                    take(p[0] + (y - p[1]) * (q[0] - p[0]) / (q[1] - p[1]));
                }
            }
        }
        if (!any) {
            left = std::min({t[0][0], t[1][0], t[2][0]});
            right = std::max({t[0][0], t[1][0], t[2][0]});
        }
        // One cell more each side: the crossings above are rounded.
        const uint32_t from = Cell(s, 0, left), to = Cell(s, 0, right);
        const uint32_t begin = from > 0 ? from - 1 : 0;
        const uint32_t end = to + 1 < s.Cells[0] ? to + 1 : to;
        const size_t base = size_t(row) * s.Cells[0];
        s.Work += s.CellStart[base + end + 1] - s.CellStart[base + begin];
        for (size_t i = s.CellStart[base + begin]; i < s.CellStart[base + end + 1]; ++i) {
            const uint32_t v = s.CellCorners[i];
            if (s.Gone[v] == 0 && !visit(v)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

void BuildEarIndex(TriangulationScratch* s, uint32_t first, size_t remaining) {
    const double* plane = s->Plane.data();
    double low[2] = {At(plane, first)[0], At(plane, first)[1]};
    double high[2] = {low[0], low[1]};
    uint32_t v = first;
    for (size_t i = 0; i < remaining; ++i, v = s->Next[v]) {
        for (int a = 0; a < 2; ++a) {
            low[a] = std::min(low[a], At(plane, v)[a]);
            high[a] = std::max(high[a], At(plane, v)[a]);
        }
    }
    // About one corner per cell, cells of the box's shape.
    const double width = high[0] - low[0], height = high[1] - low[1];
    const double n = double(remaining);
    double across = width > 0 && height > 0 ? std::sqrt(n * width / height) : n;
    across = std::max(1.0, std::min(n, across));
    const double up = std::max(1.0, std::min(n, std::floor(n / across)));
    s->Cells[0] = width > 0 ? uint32_t(across) : 1;
    s->Cells[1] = height > 0 ? uint32_t(up) : 1;
    for (int a = 0; a < 2; ++a) {
        s->Origin[a] = low[a];
        const double extent = high[a] - low[a];
        s->CellsPer[a] = extent > 0 ? double(s->Cells[a]) / extent : 0;
    }
    const size_t cells = size_t(s->Cells[0]) * s->Cells[1];
    s->CellStart.assign(cells + 1, 0);
    const size_t k = s->Plane.size() / 2;
    s->Gone.assign(k, 1);
    const auto cell_of = [&](uint32_t c) {
        return size_t(Cell(*s, 1, At(plane, c)[1])) * s->Cells[0] + Cell(*s, 0, At(plane, c)[0]);
    };
    for (size_t i = 0; i < remaining; ++i, v = s->Next[v]) {
        s->Gone[v] = 0;
        ++s->CellStart[cell_of(v) + 1];
    }
    for (size_t c = 0; c < cells; ++c) {
        s->CellStart[c + 1] += s->CellStart[c];
    }
    s->CellCorners.resize(remaining);
    std::vector<uint32_t>& fill = s->Shared;  // free until the ear tests
    fill.assign(s->CellStart.begin(), s->CellStart.end() - 1);
    for (size_t i = 0; i < remaining; ++i, v = s->Next[v]) {
        s->CellCorners[fill[cell_of(v)]++] = v;
    }
    s->Indexed = true;
}

void RemoveCorner(TriangulationScratch* s, uint32_t c) {
    s->Next[s->Prev[c]] = s->Next[c];
    s->Prev[s->Next[c]] = s->Prev[c];
    if (s->Indexed) {
        s->Gone[c] = 1;
    }
}

bool IsEar(TriangulationScratch* s, uint32_t cur) {
    const double* plane = s->Plane.data();
    const uint32_t p = s->Prev[cur];
    const uint32_t n = s->Next[cur];
    s->Shared.clear();
    // False when corner v blocks the ear; corners at the place of one of
    // the ear's own are kept for a closer look.
    const auto allows = [&](uint32_t v) {
        if (v == p || v == cur || v == n || PlaneCross(plane, p, cur, v) < 0 || PlaneCross(plane, cur, n, v) < 0 ||
            PlaneCross(plane, n, p, v) < 0) {
            return true;
        }
        if (SamePlace(plane, v, p) || SamePlace(plane, v, cur) || SamePlace(plane, v, n)) {
            s->Shared.push_back(v);
            return true;
        }
        return false;
    };
    if (s->Indexed) {
        if (!ForCellsOf(*s, p, cur, n, allows)) {
            return false;
        }
    } else {
        for (uint32_t v = s->Next[n]; v != p; v = s->Next[v]) {
            ++s->Work;
            if (!allows(v)) {
                return false;
            }
        }
    }
    if (s->Shared.empty()) {
        return true;
    }
    for (const uint32_t x : {p, cur, n}) {
        if (SharedPlaceBlocks(s, x, p, cur, n)) {
            return false;
        }
    }
    return true;
}
