/*
 * Shared plumbing for mesh readers and writers. On the reading side, a parser runs inside a
 * wrapper that controls the state of the mesh it fills, progress goes out through a ticker that is
 * started, reported to and finished, and polygon lists become triangles that remember their
 * polygon. On the writing side, a weld given by the caller, or none, is checked and turned into
 * one view with output numbering. Messages carry the mesh name in front, and problems come back as
 * false with an error text, or as a warning on the mesh.
 */
#include "format_support.h"

#include <cmath>

// The line number is printed as passed, with no shift: a null name, 12 and "bad" give
// "(unnamed):12: bad".
std::string LineMessage(const char* name, size_t line, const std::string& what) {
    return std::string(name != nullptr ? name : "(unnamed)") + ":" + std::to_string(line) + ": " + what;
}

std::string OffsetMessage(const char* name, uint64_t offset, const std::string& what) {
    return std::string(name != nullptr ? name : "(unnamed)") + ": byte offset " + std::to_string(offset) + ": " + what;
}

std::string FileMessage(const char* name, const std::string& what) {
    return std::string(name != nullptr ? name : "(unnamed)") + ": " + what;
}

// The mesh is replaced before parsing, so nothing from an earlier read survives, and again after a
// failure, so a half-filled mesh never reaches the caller. The name is set before the parser runs
// and is all that remains after a failure; warnings gathered until then are dropped too.
bool ReadWith(MeshParser parse, const void* data, size_t size, const char* name, MeshFile* mesh, std::string* error,
              const MeshProgress* progress) {
    *mesh = MeshFile{};
    mesh->Name = name != nullptr ? name : "";
    if (parse(static_cast<const char*>(data), size, mesh, error, progress)) {
        return true;
    }
    *mesh = MeshFile{};
    mesh->Name = name != nullptr ? name : "";
    return false;
}

namespace {
constexpr uint64_t kProgressStep = uint64_t(1) << 20;
}

void ProgressStart(ProgressTicker* ticker, const MeshProgress* hook, uint64_t total) {
    // A hook without a Report function counts as no hook, so the other ticker functions need to
    // test only Hook.
    ticker->Hook = hook != nullptr && hook->Report != nullptr ? hook : nullptr;
    ticker->Total = total;
    ticker->Next = kProgressStep;
}

// Reports on every call; Next is only set here, not compared. It is counted from done itself, so
// done = 1500000 moves it to 2548576.
void ProgressReport(ProgressTicker* ticker, uint64_t done) {
    if (ticker->Hook == nullptr) {
        return;
    }
    // A done beyond Total is shown as Total, so the hook never sees more than the whole.
    const uint64_t shown = done < ticker->Total ? done : ticker->Total;
    ticker->Hook->Report(ticker->Hook->Context, shown, ticker->Total);
    ticker->Next = done + kProgressStep;
}

void ProgressFinish(ProgressTicker* ticker) {
    if (ticker->Hook != nullptr) {
        ticker->Hook->Report(ticker->Hook->Context, ticker->Total, ticker->Total);
    }
}

// The view borrows its arrays: from the mesh and its own Identity without a weld, otherwise from
// the weld and, for derived loose corners, its own Loose. Those owners must stay alive and
// unchanged while the view is used. After a false return the view may already be partly filled.
bool ResolveWeld(const MeshFile& mesh, const MeshWeld* weld, WeldView* view, std::string* error) {
    const size_t n = mesh.VertexCount();
    if (weld == nullptr) {
        view->Identity.resize(n);
        for (size_t j = 0; j < n; ++j) {
            view->Identity[j] = int32_t(j);
        }
        static_cast<MeshWeld&>(*view) = MeshWeld{n,       view->Identity.data(), mesh.Positions.data(),
                                                 mesh.Triangles.data(), nullptr, mesh.LooseCorners.data()};
        return true;
    }
    if ((weld->VertexCount > 0 && (weld->SourceVertex == nullptr || weld->Positions == nullptr)) ||
        (mesh.TriangleCount() > 0 && weld->Triangles == nullptr)) {
        *error = FileMessage(mesh.Name.c_str(), "the weld lacks an array");
        return false;
    }
    // The sign is tested before the cast, since a negative index turned into size_t would become a
    // huge number.
    for (size_t j = 0; j < weld->VertexCount; ++j) {
        if (weld->SourceVertex[j] < 0 || size_t(weld->SourceVertex[j]) >= n) {
            *error = FileMessage(mesh.Name.c_str(), "weld: output vertex " + std::to_string(j) + " names input vertex " +
                                                        std::to_string(weld->SourceVertex[j]) + " of " +
                                                        std::to_string(n));
            return false;
        }
    }
    for (size_t c = 0; c < mesh.Triangles.size(); ++c) {
        if (weld->Triangles[c] < 0 || size_t(weld->Triangles[c]) >= weld->VertexCount) {
            *error = FileMessage(mesh.Name.c_str(), "weld: triangle " + std::to_string(c / 3) + " has corner " +
                                                        std::to_string(weld->Triangles[c]) + " of " +
                                                        std::to_string(weld->VertexCount) + " vertices");
            return false;
        }
    }
    static_cast<MeshWeld&>(*view) = *weld;
    const std::vector<int32_t>& loose = mesh.LooseCorners;
    if (loose.empty()) {
        return true;
    }
    // Loose corners supplied by the weld take precedence and are only range-checked; the
    // derivation below runs when there are none.
    if (weld->LooseCorners != nullptr) {
        for (size_t c = 0; c < loose.size(); ++c) {
            if (weld->LooseCorners[c] < 0 || size_t(weld->LooseCorners[c]) >= weld->VertexCount) {
                *error = FileMessage(mesh.Name.c_str(), "weld: line or point corner " + std::to_string(c) + " is vertex " +
                                                            std::to_string(weld->LooseCorners[c]) + " of " +
                                                            std::to_string(weld->VertexCount));
                return false;
            }
        }
        return true;
    }
    // Where each input vertex went: a survivor is its own output vertex, a
    // triangle corner went where the weld put that corner.
    std::vector<int32_t> output_of(n, -1);
    for (size_t j = 0; j < weld->VertexCount; ++j) {
        output_of[size_t(weld->SourceVertex[j])] = int32_t(j);
    }
    // Only vertices without an output are filled in, so survivors keep theirs and the first corner
    // decides for a joined vertex. With 4 vertices and survivors 0 and 2, output_of starts as 0,
    // -1, 1, -1; a corner at vertex 1 welded to output 0 sets the second entry to 0, while vertex
    // 3, in no triangle, stays -1.
    for (size_t c = 0; c < mesh.Triangles.size(); ++c) {
        int32_t& to = output_of[size_t(mesh.Triangles[c])];
        to = to < 0 ? weld->Triangles[c] : to;
    }
    view->Loose.resize(loose.size());
    for (size_t c = 0; c < loose.size(); ++c) {
        view->Loose[c] = output_of[size_t(loose[c])];
        if (view->Loose[c] < 0) {
            *error = FileMessage(mesh.Name.c_str(), "weld: vertex " + std::to_string(loose[c]) +
                                                        " of a line or point statement was joined into a vertex the "
                                                        "weld does not name (pass MeshWeld::LooseCorners)");
            return false;
        }
    }
    // Taken after Loose has its final size, because a later resize could move the data.
    view->LooseCorners = view->Loose.data();
    return true;
}

// Sizes cuts Corners into consecutive runs, and a polygon of k corners yields up to k - 2
// triangles: sizes 3, 2, 5 reserve room for 1 + 0 + 3 = 4. Results are appended, and
// corner_of_triangle, which may be null, receives positions in list.Corners rather than vertex
// numbers.
void TriangulatePolygons(const PolygonList& list, MeshFile* mesh, std::vector<size_t>* corner_of_triangle) {
    size_t triangles = 0;
    for (const uint32_t k : list.Sizes) {
        triangles += k >= 3 ? k - 2 : 0;
    }
    mesh->Triangles.reserve(mesh->Triangles.size() + 3 * triangles);
    mesh->TrianglePolygon.reserve(mesh->TrianglePolygon.size() + triangles);
    if (corner_of_triangle != nullptr) {
        corner_of_triangle->reserve(3 * triangles);
    }
    TriangulationScratch scratch;
    std::vector<uint32_t> local;
    size_t at = 0;
    size_t crossed = 0;
    size_t first_crossed = 0;
    for (const uint32_t k : list.Sizes) {
        const int32_t* corners = list.Corners.data() + at;
        local.resize(k >= 3 ? 3 * (k - 2) : 0);
        bool inside = true;
        const size_t made = TriangulatePolygon(mesh->Positions.data(), corners, k, local.data(), &scratch, &inside);
        // The count rises only for a crossing polygon, as && stops early otherwise; the first
        // one's zero-based number is kept for the warning.
        if (!inside && crossed++ == 0) {
            first_crossed = mesh->PolygonCount;
        }
        const int32_t polygon = int32_t(mesh->PolygonCount);
        for (size_t c = 0; c < 3 * made; ++c) {
            mesh->Triangles.push_back(corners[local[c]]);
            if (corner_of_triangle != nullptr) {
                corner_of_triangle->push_back(at + local[c]);
            }
        }
        mesh->TrianglePolygon.insert(mesh->TrianglePolygon.end(), made, polygon);
        // Polygons with fewer than three corners are counted too, which keeps TrianglePolygon
        // numbers in step with the list.
        ++mesh->PolygonCount;
        mesh->PolygonsSplit += k > 3 ? 1 : 0;
        at += k;
    }
    if (crossed > 0) {
        mesh->Warnings.push_back(FileMessage(mesh->Name.c_str(), CrossingWarning("face", first_crossed, crossed)));
    }
}

// Here first is zero-based and crossed includes it: "face", 4 and 3 give "face 5 crosses itself
// (and 2 more faces do)", followed by the consequence.
std::string CrossingWarning(const char* what, size_t first, size_t crossed) {
    const std::string kind = what;
    return kind + " " + std::to_string(first + 1) + " crosses itself" +
           (crossed == 2  ? " (and 1 more " + kind + " does)"
            : crossed > 2 ? " (and " + std::to_string(crossed - 1) + " more " + kind + "s do)"
                          : std::string()) +
           ": its triangles may overlap or leave its outline";
}

// The cross product of b - a and c - a, scaled to length one: (0,0,0), (1,0,0), (0,1,0) give
// (0,0,1), and swapping two corners flips it. Doubles keep the squares of any finite float edges
// from overflowing.
void TriangleNormal(const float* a, const float* b, const float* c, float* normal) {
    const double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double v[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Zero area, NaN and infinity all fail this test and give a zero normal instead of a division
    // that yields NaN.
    const bool usable = length > 0 && std::isfinite(length);
    for (int i = 0; i < 3; ++i) {
        normal[i] = usable ? float(n[i] / length) : 0.0f;
    }
}
