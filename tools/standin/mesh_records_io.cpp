/*
 * Converts a mesh to the modeller's vertex, face and bound record arrays and back, and works out
 * which vertices are selected. SelectInBox or SelectFromList yields one flag per vertex, ToRecords
 * stores the flags along with the geometry, and after the merge FromRecords rebuilds a mesh.
 * ToRecords writes each vertex's file index into both the vertex and its bound record; FromRecords
 * compares the two to find records that ended up on the wrong vertex.
 */
#include "mesh_records_io.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace standin {

namespace {

// The negated comparison also sends NaN to 0, which c <= 0 would let through. Values in between
// are rounded: 0.5 * 255 = 127.5 becomes 128.
uint32_t ColourByte(float c) {
    if (!(c > 0.0f)) {
        return 0;
    }
    if (c >= 1.0f) {
        return 255;
    }
    return static_cast<uint32_t>(std::lround(c * 255.0f));
}

}  // namespace

// selected must have at least one entry per vertex; its size is not checked.
RecordMesh ToRecords(const MeshData& mesh, const std::vector<char>& selected) {
    RecordMesh records;
    const size_t n = mesh.VertexCount();
    records.Vertices.resize(n);
    records.Links.resize(n);
    for (size_t k = 0; k < n; ++k) {
        VertexRecord& v = records.Vertices[k];
        v.X = mesh.Positions[k * 3];
        v.Y = mesh.Positions[k * 3 + 1];
        v.Z = mesh.Positions[k * 3 + 2];
        // The file index travels with the record, so a vertex can still be recognised after others
        // were removed and its position in the array changed.
        v.HostField[0] = static_cast<uint32_t>(k);
        v.HostField[1] = 0;
        v.Selected = selected[k] != 0 ? 1 : 0;

        LinkRecord& link = records.Links[k];
        link.HostField[0] = static_cast<uint32_t>(k);
        for (int c = 0; c < 3; ++c) {
            // The colour is kept here as float bits and can be written out unchanged, unlike the
            // packed bytes in the vertex record, which are rounded.
            link.HostField[1 + c] = mesh.HasColours() ? FloatBits(mesh.Colours[k * 3 + c]) : 0;
        }
        link.HostField[4] = mesh.HasColours() ? 1 : 0;
        link.Vertex = static_cast<int32_t>(k);
        if (mesh.HasColours()) {
            // Red goes in the top byte and the lowest byte stays zero: r = 1, g = 0.5, b = 0 gives
            // 0xFF800000.
            v.HostField[1] = ColourByte(mesh.Colours[k * 3]) << 24 | ColourByte(mesh.Colours[k * 3 + 1]) << 16 |
                             ColourByte(mesh.Colours[k * 3 + 2]) << 8;
        }
    }
    const size_t m = mesh.FaceCount();
    records.Faces.resize(m);
    for (size_t f = 0; f < m; ++f) {
        FaceRecord& face = records.Faces[f];
        face.V0 = mesh.Triangles[f * 3];
        face.V1 = mesh.Triangles[f * 3 + 1];
        face.V2 = mesh.Triangles[f * 3 + 2];
        face.HostField[0] = static_cast<uint32_t>(f);
        face.HostField[1] = 0;
    }
    return records;
}

// Mismatches are reported but do not stop the conversion, so a mesh comes back in any case. Face
// indices are copied unchecked.
MeshData FromRecords(const RecordMesh& records, bool with_colours, std::vector<std::string>* problems) {
    MeshData mesh;
    const size_t n = records.Vertices.size();
    mesh.Positions.resize(n * 3);
    for (size_t k = 0; k < n; ++k) {
        mesh.Positions[k * 3] = records.Vertices[k].X;
        mesh.Positions[k * 3 + 1] = records.Vertices[k].Y;
        mesh.Positions[k * 3 + 2] = records.Vertices[k].Z;
    }
    mesh.Triangles.reserve(records.Faces.size() * 3);
    for (const FaceRecord& face : records.Faces) {
        mesh.Triangles.push_back(face.V0);
        mesh.Triangles.push_back(face.V1);
        mesh.Triangles.push_back(face.V2);
    }

    // Each surviving vertex should still have the one record that was bound
    // to it in the file.
    std::vector<int32_t> link_of(n, -1);
    size_t reported = 0;
    // Stops after five messages, counted over both loops below, so that one systematic error does
    // not flood the report.
    auto report = [&](const std::string& text) {
        if (problems != nullptr && reported++ < 5) {
            problems->push_back(text);
        }
    };
    for (size_t r = 0; r < records.Links.size(); ++r) {
        const LinkRecord& link = records.Links[r];
        if (link.Vertex < 0 || size_t(link.Vertex) >= n) {
            continue;  // reported by the modeller's index check
        }
        const VertexRecord& v = records.Vertices[size_t(link.Vertex)];
        // Both sides are file indices, so renumbering does no harm: if file vertex 7 now stands at
        // position 5, its record has Vertex = 5 and both carry 7.
        if (link.HostField[0] != v.HostField[0]) {
            report("the bound record of file vertex " + std::to_string(link.HostField[0]) +
                   " is bound to the vertex from file vertex " + std::to_string(v.HostField[0]));
        }
        if (link_of[size_t(link.Vertex)] >= 0) {
            report("vertex " + std::to_string(link.Vertex) + " has more than one bound record");
        }
        // With several records on one vertex the last one wins and supplies the colour.
        link_of[size_t(link.Vertex)] = static_cast<int32_t>(r);
    }
    for (size_t k = 0; k < n; ++k) {
        if (link_of[k] < 0) {
            report("vertex " + std::to_string(k) + " (file vertex " + std::to_string(records.Vertices[k].HostField[0]) +
                   ") lost its bound record");
        }
    }
    if (with_colours) {
        // A vertex that lost its record stays black.
        mesh.Colours.assign(n * 3, 0.0f);
        for (size_t k = 0; k < n; ++k) {
            if (link_of[k] >= 0) {
                const LinkRecord& link = records.Links[size_t(link_of[k])];
                for (int c = 0; c < 3; ++c) {
                    mesh.Colours[k * 3 + c] = FloatFromBits(link.HostField[1 + c]);
                }
            }
        }
    }
    return mesh;
}

std::vector<char> SelectInBox(const MeshData& mesh, const float corner_a[3], const float corner_b[3]) {
    float lo[3];
    float hi[3];
    for (int c = 0; c < 3; ++c) {
        lo[c] = std::min(corner_a[c], corner_b[c]);
        hi[c] = std::max(corner_a[c], corner_b[c]);
    }
    std::vector<char> selected(mesh.VertexCount(), 0);
    for (size_t k = 0; k < selected.size(); ++k) {
        bool inside = true;
        for (int c = 0; c < 3; ++c) {
            const float p = mesh.Positions[k * 3 + c];
            // The bounds are inclusive, so a box with no thickness still selects the vertices
            // lying in its plane. A NaN coordinate fails both comparisons and leaves the vertex
            // unselected.
            inside = inside && p >= lo[c] && p <= hi[c];
        }
        selected[k] = inside ? 1 : 0;
    }
    return selected;
}

// Stops at the first bad entry; the flags set before it remain in selected. An index listed twice
// has the same effect as once, and an empty list selects nothing.
bool SelectFromList(const std::string& text, size_t vertex_count, std::vector<char>* selected, std::string* error) {
    selected->assign(vertex_count, 0);
    size_t at = 0;
    int line = 1;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '#') {
            // Stops at the line break without passing it, so that the next round counts the line.
            while (at < text.size() && text[at] != '\n') {
                ++at;
            }
            continue;
        }
        if (c == '\n') {
            ++line;
        }
        if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
            ++end;
        }
        // Digits must run up to a separator, a comment or the end: "12#note" is vertex 12, while
        // "12abc" is refused.
        const bool ends_well = end == text.size() || std::isspace(static_cast<unsigned char>(text[end])) ||
                               text[end] == ',' || text[end] == '#';
        // A sign is not a digit, so "-1" fails with end == at. At most ten digits are allowed,
        // leading zeros included, and the largest such number, 9999999999, fits in unsigned long
        // long, so strtoull cannot overflow.
        if (end == at || !ends_well || end - at > 10) {
            size_t word_end = at;
            while (word_end < text.size() && !std::isspace(static_cast<unsigned char>(text[word_end])) &&
                   text[word_end] != ',') {
                ++word_end;
            }
            *error = "line " + std::to_string(line) + ": \"" + text.substr(at, word_end - at) +
                     "\" is not a vertex index";
            return false;
        }
        const unsigned long long index = std::strtoull(text.substr(at, end - at).c_str(), nullptr, 10);
        if (index >= vertex_count) {
            *error = "line " + std::to_string(line) + ": vertex " + std::to_string(index) + " does not exist (the mesh has " +
                     std::to_string(vertex_count) + " vertices)";
            return false;
        }
        (*selected)[size_t(index)] = 1;
        at = end;
    }
    return true;
}

}  // namespace standin
