/*
 * Loads fixture files, runs the mesh reader and writer under expectations, and builds inputs and
 * reference results for format tests. The expectations here are non-fatal, because these functions
 * return values, so a caller still receives whatever was produced and goes on. WeldEqualPositions
 * turns a read mesh into owned arrays, and View lends them to WriteMesh as raw pointers.
 */
#include "format_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

std::string FixtureBytes(const char* name) {
    std::ifstream file(std::string(CNP_FORMATS_FIXTURES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file.good()) << "missing fixture " << name;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

MeshFile ReadOrFail(const std::string& bytes, MeshFamily family, const char* name) {
    MeshFile mesh;
    std::string error;
    EXPECT_TRUE(ReadMesh(bytes.data(), bytes.size(), family, name, &mesh, &error, nullptr)) << error;
    return mesh;
}

std::string WriteOrFail(const MeshFile& mesh, const MeshWeld* weld, MeshFormat format) {
    std::string out;
    std::string error;
    EXPECT_TRUE(WriteMesh(mesh, weld, format, &out, &error, nullptr)) << error;
    return out;
}

// The pointers refer to this object's own vectors, so the weld must outlive the view and stay
// unchanged while it is used.
MeshWeld ExactWeld::View(bool with_keep, bool with_loose) const {
    return MeshWeld{SourceVertex.size(),          SourceVertex.data(), Positions.data(), Triangles.data(),
                    with_keep ? Keep.data() : nullptr, with_loose ? Loose.data() : nullptr};
}

ExactWeld WeldEqualPositions(const MeshFile& mesh) {
    ExactWeld weld;
    std::map<std::vector<uint32_t>, int32_t> first;
    std::vector<int32_t> new_index(mesh.VertexCount());
    for (size_t v = 0; v < mesh.VertexCount(); ++v) {
        // The key is the bit patterns of the three floats, not their values. So 0.0 and -0.0 stay
        // apart, and NaNs with equal bits join, where float keys would break the map's ordering.
        std::vector<uint32_t> key(3);
        std::memcpy(key.data(), &mesh.Positions[3 * v], 12);
        const auto found = first.find(key);
        if (found != first.end()) {
            new_index[v] = found->second;
            continue;
        }
        // Positions A, B, A, C give new_index 0, 1, 0, 2 and SourceVertex 0, 1, 3.
        const auto j = int32_t(weld.SourceVertex.size());
        first.emplace(key, j);
        new_index[v] = j;
        weld.SourceVertex.push_back(int32_t(v));
        weld.Positions.insert(weld.Positions.end(), &mesh.Positions[3 * v], &mesh.Positions[3 * v] + 3);
    }
    for (const int32_t corner : mesh.Triangles) {
        weld.Triangles.push_back(new_index[size_t(corner)]);
    }
    for (const int32_t corner : mesh.LooseCorners) {
        weld.Loose.push_back(new_index[size_t(corner)]);
    }
    weld.Keep.assign(mesh.TriangleCount(), 1);
    return weld;
}

std::string BinaryStl(const std::string& header, const std::vector<StlFacet>& facets, int64_t count) {
    std::string out = header;
    // Pads a short header with spaces and cuts a long one, so the count lands at byte 80.
    out.resize(80, ' ');
    out += Bytes(uint32_t(count < 0 ? int64_t(facets.size()) : count));
    for (const StlFacet& f : facets) {
        for (const float v : f.Normal) {
            out += Bytes(v);
        }
        for (const float v : f.Corners) {
            out += Bytes(v);
        }
        // Fields are appended one by one for 50 bytes a facet; copying the struct would add its
        // alignment padding.
        out += Bytes(f.Attribute);
    }
    return out;
}

double TriangleArea(const float* a, const float* b, const float* c) {
    const double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double v[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

double PolygonArea(const std::vector<float>& points) {
    const size_t k = points.size() / 3;
    // Each edge adds to all three components, and the modulo closes the ring. A unit square in the
    // xy plane sums to 2 in n[2], giving area 1; no points give 0.
    double n[3] = {0, 0, 0};
    for (size_t i = 0; i < k; ++i) {
        const float* p = &points[3 * i];
        const float* q = &points[3 * ((i + 1) % k)];
        n[0] += (double(p[1]) - q[1]) * (double(p[2]) + q[2]);
        n[1] += (double(p[2]) - q[2]) * (double(p[0]) + q[0]);
        n[2] += (double(p[0]) - q[0]) * (double(p[1]) + q[1]);
    }
    return 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    // A final newline adds no empty last line.
    while (std::getline(stream, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}
