/*
 * Expands an indexed mesh into separate vertex copies per triangle, with host fields and links
 * filled in, and compares the results of two merges. One generator runs through the whole build,
 * so the order of its draws is part of the output: a triangle's three corners in turn, then its
 * face. Adding or reordering a draw changes the values after it for the same seed.
 */
#include "soup.h"

#include <algorithm>
#include <cmath>

bool SameMergeOutput(const WorkArrays& a, const MergeResult& a_result, const WorkArrays& b,
                     const MergeResult& b_result) {
    // Equal counts are settled first because a's counts set the compared lengths for both sides.
    if (a_result.VertexCount != b_result.VertexCount || a_result.LinkCount != b_result.LinkCount ||
        a_result.RemovedCount != b_result.RemovedCount || a.Faces.size() != b.Faces.size()) {
        return false;
    }
    // Vertices and links past the result counts are ignored. Comparing bytes makes 0.0 and -0.0
    // differ.
    return std::memcmp(a.Vertices.data(), b.Vertices.data(), size_t(a_result.VertexCount) * sizeof(VertexRecord)) == 0 &&
           std::memcmp(a.Faces.data(), b.Faces.data(), a.Faces.size() * sizeof(FaceRecord)) == 0 &&
           std::memcmp(a.Links.data(), b.Links.data(), size_t(a_result.LinkCount) * sizeof(LinkRecord)) == 0 &&
           a.NewIndex == b.NewIndex && a.Removed == b.Removed;
}

void BindSoupVertex(Soup* soup, size_t index, SoupRandom& random) {
    VertexRecord& v = soup->Vertices[index];
    v.HostField[0] = uint32_t(random.Next());
    v.HostField[1] = uint32_t(random.Next());
    v.Selected = 1;
    LinkRecord& link = soup->Links[index];
    for (uint32_t& field : link.HostField) field = uint32_t(random.Next());
    link.Vertex = int32_t(index);
}

void CloseSoupFace(Soup* soup, size_t f, SoupRandom& random) {
    FaceRecord& face = soup->Faces[f];
    face.V0 = int32_t(f * 3);
    face.V1 = int32_t(f * 3 + 1);
    face.V2 = int32_t(f * 3 + 2);
    face.HostField[0] = uint32_t(random.Next());
    face.HostField[1] = uint32_t(random.Next());
}

Soup MakeSoup(const IndexedMesh& mesh, int64_t max_triangles, double extent, double jitter, uint64_t seed) {
    double lo[3] = {0, 0, 0};
    double hi[3] = {0, 0, 0};
    for (size_t k = 0; k < mesh.Positions.size(); ++k) {
        for (int a = 0; a < 3; ++a) {
            const double p = mesh.Positions[k][size_t(a)];
            // The first point sets both bounds; an empty mesh keeps them at zero, which gives side
            // 0 and scale 1.
            if (k == 0 || p < lo[a]) lo[a] = p;
            if (k == 0 || p > hi[a]) hi[a] = p;
        }
    }
    const double side = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    const double scale = side > 0.0 ? extent / side : 1.0;

    size_t triangles = mesh.Triangles.size();
    if (max_triangles >= 0 && size_t(max_triangles) < triangles) {
        triangles = size_t(max_triangles);
    }

    // Marks the positions the kept triangles refer to, so a shared point counts once and one used
    // only by dropped triangles is left out.
    std::vector<char> used(mesh.Positions.size(), 0);
    for (size_t f = 0; f < triangles; ++f) {
        for (int32_t corner : mesh.Triangles[f]) {
            used[size_t(corner)] = 1;
        }
    }

    SoupRandom random(seed);
    Soup soup;
    soup.Vertices.resize(triangles * 3);
    soup.Faces.resize(triangles);
    soup.Links.resize(triangles * 3);
    for (size_t f = 0; f < triangles; ++f) {
        for (size_t c = 0; c < 3; ++c) {
            const size_t index = f * 3 + c;
            const auto& p = mesh.Positions[size_t(mesh.Triangles[f][c])];
            VertexRecord& v = soup.Vertices[index];
            // Jitter is added after scaling, so it is in soup units: with side 0.2 and extent 1000
            // the scale is 5000, and a corner 0.05 above the minimum lands at 250 plus or minus
            // jitter.
            v.X = float((p[0] - lo[0]) * scale + jitter * random.Signed());
            v.Y = float((p[1] - lo[1]) * scale + jitter * random.Signed());
            v.Z = float((p[2] - lo[2]) * scale + jitter * random.Signed());
            BindSoupVertex(&soup, index, random);
        }
        CloseSoupFace(&soup, f, random);
    }
    for (char u : used) soup.SourcePoints += size_t(u);
    return soup;
}

IndexedMesh MakeHeightField(int32_t cells) {
    IndexedMesh mesh;
    const int32_t side = cells + 1;
    mesh.Positions.reserve(size_t(side) * size_t(side));
    for (int32_t r = 0; r < side; ++r) {
        for (int32_t c = 0; c < side; ++c) {
            const double x = double(c) / cells;
            const double y = double(r) / cells;
            const double z = 0.08 * std::sin(9.0 * x) * std::cos(7.0 * y) + 0.03 * std::sin(31.0 * (x + y));
            mesh.Positions.push_back({x, y, z});
        }
    }
    mesh.Triangles.reserve(size_t(cells) * size_t(cells) * 2);
    for (int32_t r = 0; r < cells; ++r) {
        for (int32_t c = 0; c < cells; ++c) {
            // Points are numbered row by row: with cells 2, side is 3, and the square at r 1, c 0
            // has corners a 3, b 4, d 6, e 7. Its triangles (3, 4, 7) and (3, 7, 6) share the
            // diagonal a-e and wind the same way.
            const int32_t a = r * side + c;
            const int32_t b = a + 1;
            const int32_t d = a + side;
            const int32_t e = d + 1;
            mesh.Triangles.push_back({a, b, e});
            mesh.Triangles.push_back({a, e, d});
        }
    }
    return mesh;
}
