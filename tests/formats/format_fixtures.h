// Small meshes and checks shared by the mesh formats tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mesh_formats.h"

/// The bytes of a file under tests/formats/fixtures.
std::string FixtureBytes(const char* name);

/// Reads bytes or fails the current test with the reader's message.
MeshFile ReadOrFail(const std::string& bytes, MeshFamily family, const char* name = "test-mesh");

/// WriteMesh into a string, failing the current test on an error.
std::string WriteOrFail(const MeshFile& mesh, const MeshWeld* weld, MeshFormat format = MeshFormat::Unknown);

/// A weld of the kind the merge makes: every vertex joins the first earlier
/// vertex at exactly the same position, survivors keep their order. Loose
/// holds the new vertex of every loose corner (OBJ "l" and "p"); View leaves
/// them to be worked out by WriteMesh unless with_loose.
struct ExactWeld {
    std::vector<int32_t> SourceVertex;
    std::vector<float> Positions;
    std::vector<int32_t> Triangles;
    std::vector<uint8_t> Keep;
    std::vector<int32_t> Loose;
    MeshWeld View(bool with_keep = false, bool with_loose = false) const;
};
ExactWeld WeldEqualPositions(const MeshFile& mesh);

/// One binary STL facet: normal, three corners, attribute word.
struct StlFacet {
    float Normal[3];
    float Corners[9];
    uint16_t Attribute;
};
/// A binary STL of the facets; count overrides the declared triangle count.
std::string BinaryStl(const std::string& header, const std::vector<StlFacet>& facets, int64_t count = -1);

/// Little- or big-endian bytes of a value, for building binary PLY bodies.
template <typename T>
std::string Bytes(T value, bool big = false) {
    std::string out(sizeof value, '\0');
    const auto* p = reinterpret_cast<const char*>(&value);
    for (size_t i = 0; i < sizeof value; ++i) {
        out[i] = big ? p[sizeof value - 1 - i] : p[i];
    }
    return out;
}

/// Half the length of the cross product: the area of a triangle in space.
double TriangleArea(const float* a, const float* b, const float* c);
/// The area of a planar polygon (half the length of its Newell normal).
double PolygonArea(const std::vector<float>& points);

/// The lines of a text (without their ends).
std::vector<std::string> Lines(const std::string& text);
