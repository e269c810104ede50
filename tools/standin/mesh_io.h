// Mesh files for the stand-in modeller: Wavefront OBJ (read through
// tinyobjloader) and STL, binary or ASCII. A mesh here is what the modeller
// keeps: a vertex list, optional per-vertex colours, and triangles that refer
// to vertices by zero-based index. An STL file is a triangle soup: every
// triangle brings its own three vertices, which is what welding is for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace standin {

struct MeshData {
    std::vector<float> Positions;   ///< x, y, z per vertex
    std::vector<float> Colours;     ///< r, g, b per vertex, or empty when the file has none
    std::vector<int32_t> Triangles;  ///< three corner indices per face

    size_t VertexCount() const { return Positions.size() / 3; }
    size_t FaceCount() const { return Triangles.size() / 3; }
    bool HasColours() const { return !Colours.empty(); }
};

enum class MeshFormat { Unknown, Obj, Stl };

/// The format named by the file's extension (.obj, .stl; any letter case).
MeshFormat FormatFromPath(const std::wstring& path);

/// Reads a whole file; the name may hold any Unicode characters.
bool ReadFileBytes(const std::wstring& path, std::string* bytes, std::string* error);
/// Writes bytes to a file, replacing it.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes, std::string* error);

/// Binary STL (80-byte header, count, 50 bytes per triangle, the size matching
/// the count) or ASCII STL ("solid ... facet ... vertex x y z ... endsolid").
/// Each triangle gets three vertices of its own. Facets of more than three
/// vertices become fans.
bool ParseStl(const std::string& bytes, MeshData* mesh, std::string* error);

/// OBJ through tinyobjloader: the vertex list as in the file, polygons
/// triangulated, faces of every group in file order; per-vertex colours when
/// every vertex line carries "r g b" after its position. Normals, texture
/// coordinates and materials are not read. Warnings from the parser go to
/// warning.
bool ParseObj(const std::string& bytes, MeshData* mesh, std::string* error, std::string* warning);

/// ReadFileBytes and the parser of the file's format.
bool ReadMesh(const std::wstring& path, MeshData* mesh, std::string* error, std::string* warning);

/// "v x y z" (or "v x y z r g b") per vertex and "f a b c" (one-based) per face;
/// numbers with enough digits to read back to the same float.
std::string FormatObj(const MeshData& mesh);

/// Binary STL (or ASCII when ascii is set), one facet per face with its
/// normal computed from the corners.
std::string FormatStl(const MeshData& mesh, bool ascii);

/// FormatObj or FormatStl by the extension of path, then WriteFileBytes.
bool WriteMesh(const std::wstring& path, const MeshData& mesh, bool stl_ascii, std::string* error);

/// UTF-8 text of a wide string.
std::string Utf8(const std::wstring& text);

/// The system's text for a Win32 error code, in UTF-8.
std::string SystemErrorText(unsigned long code);

}  // namespace standin
