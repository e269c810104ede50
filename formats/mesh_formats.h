// Mesh files in memory: STL (binary and ASCII), OBJ and PLY (ASCII, binary
// little and big endian) read into one triangle mesh and written back after a
// weld, keeping everything else the file held. No file access here: the
// caller reads the bytes and writes the result; names are for messages only.
//
// Typical use (the stand-in modeller):
//
//   MeshFile mesh;
//   std::string error;
//   if (!ReadMesh(bytes.data(), bytes.size(), MeshFamilyFromName(path), path, &mesh, &error, nullptr)) ...
//   for (const std::string& w : mesh.Warnings) ...
//   // hand mesh.Positions / mesh.Triangles to the merge, which compacts the
//   // vertices (each survivor remembers its input index) and rewrites corners
//   // (MergeCorners(mesh) in place of mesh.Triangles also renumbers OBJ "l"
//   // and "p" statements: their new corners follow the triangles')
//   MeshWeld weld = {vertex_count, source_index, new_positions, new_corners, keep_or_null, loose_or_null};
//   std::string out;
//   if (!WriteMesh(mesh, &weld, MeshFormat::Unknown, &out, &error, nullptr)) ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// The file families, told apart by name, and the exact encodings, told apart
/// by content.
enum class MeshFamily : uint8_t { Unknown, Stl, Obj, Ply };
enum class MeshFormat : uint8_t { Unknown, StlBinary, StlAscii, Obj, PlyAscii, PlyBinaryLittleEndian, PlyBinaryBigEndian };

/// The family named by the extension of name (.stl, .obj, .ply, any letter
/// case); Unknown for anything else or null.
MeshFamily MeshFamilyFromName(const char* name);

/// The family an encoding belongs to.
MeshFamily MeshFamilyOf(MeshFormat format);

/// Called while reading and writing with the bytes done so far and the total
/// (for writing, the total is an estimate). At most about once per MiB, and
/// once at the end with done == total.
struct MeshProgress {
    void (*Report)(void* context, uint64_t done, uint64_t total);
    void* Context;
};

/// One solid of an ASCII STL file: the text after "solid" and "endsolid" on
/// their lines, and the range of triangles between them.
struct StlSolid {
    std::string Name;
    std::string EndName;
    size_t FirstTriangle;
    size_t TriangleCount;
};

/// What STL writing needs besides the triangles. Normals and attributes are
/// per facet as in the file, so that an unmoved facet is written back with
/// the same bits.
struct StlDetails {
    std::string Header;                ///< the 80 header bytes of a binary file
    std::vector<float> Normals;        ///< nx, ny, nz per triangle, as read
    std::vector<uint16_t> Attributes;  ///< the attribute word per triangle (binary)
    std::vector<StlSolid> Solids;      ///< ASCII: the solids in file order
};

/// The scalar types of PLY properties (char..double and int8..float64).
enum class PlyType : uint8_t { Int8, UInt8, Int16, UInt16, Int32, UInt32, Float32, Float64 };

struct PlyProperty {
    std::string Name;
    PlyType Type;       ///< the value type (of the items, for a list)
    bool IsList;
    PlyType CountType;  ///< the type of a list's length
    /// A face list other than the corners is per corner when in every face
    /// its length is the same multiple c >= 1 of the face's corner count (or
    /// zero): c values a corner, such as a "texcoord" of two. Then this is c
    /// and each triangle cut from the face gets its three corners' values;
    /// else 0 and the list is copied whole to each triangle.
    uint32_t ValuesPerCorner = 0;
};

/// One element with its records. Records are stored packed in their binary
/// layout: in the file's byte order for a binary file, little endian for an
/// ASCII one (a list is its count followed by its items).
struct PlyElement {
    std::string Name;
    uint64_t Count = 0;
    std::vector<PlyProperty> Properties;
    size_t HeaderLine = 0;                ///< index of its "element" line in PlyDetails::HeaderLines
    size_t FixedSize = 0;                  ///< bytes per record, or 0 when a property is a list
    std::vector<uint8_t> Data;            ///< all records back to back
    std::vector<uint64_t> RecordOffsets;  ///< start of each record in Data (only when FixedSize is 0), plus the end
};

/// What PLY writing needs: the header lines as read (without line ends), the
/// elements with every property, and where the positions and corners are.
struct PlyDetails {
    std::vector<std::string> HeaderLines;
    std::string LineEnd;  ///< "\n" or "\r\n", as the header used
    bool ByteOrderMark = false;  ///< the file began with a UTF-8 byte-order mark (written back)
    std::vector<PlyElement> Elements;
    int VertexElement = -1;  ///< index in Elements
    int FaceElement = -1;    ///< index in Elements, or -1 for a point cloud
    int PositionProperty[3] = {-1, -1, -1};
    int CornerProperty = -1;  ///< the vertex_indices (or vertex_index) list of the face element
    /// Per triangle corner: which corner of its face it is (0..k-1). Only
    /// when the face element has a per-corner list, else empty.
    std::vector<uint32_t> FaceCorner;
};

/// One statement of an OBJ file, in file order: a vertex line, a face line,
/// a line ("l") or point ("p") statement, or any other line kept as text.
struct ObjStatement {
    enum Kind : uint8_t { Vertex, Face, Loose, Text };
    Kind Type;
    uint32_t Index;  ///< the vertex, the polygon, the line or point statement, or the text line
};

/// What OBJ writing needs: every line that is neither "v", "f", "l" nor "p"
/// verbatim (texture coordinates, normals, groups, objects, mtllib, usemtl,
/// smoothing groups, comments, ...), what followed the coordinates on each
/// vertex line (colours, a weight), the texture-coordinate and normal index
/// of every triangle corner (zero-based, -1 when absent), and the "l" and "p"
/// statements as text around their vertex numbers (MeshFile::LooseCorners).
struct ObjDetails {
    std::vector<ObjStatement> Statements;
    std::string Text;                   ///< the kept lines back to back
    std::vector<size_t> TextStart;      ///< start of each kept line in Text, plus the end
    std::string VertexTails;            ///< per vertex, the text after its three coordinates
    std::vector<size_t> VertexTailStart;  ///< start of each vertex's tail, plus the end
    std::vector<int32_t> CornerTexcoord;  ///< per triangle corner
    std::vector<int32_t> CornerNormal;    ///< per triangle corner
    /// Per "l"/"p" statement: its first corner in MeshFile::LooseCorners, plus
    /// the end.
    std::vector<size_t> LooseStart;
    /// The text around the vertex numbers of those statements (the keyword,
    /// "/vt" parts, a trailing comment), pieces back to back: statement i of
    /// k corners has the k + 1 pieces from number LooseStart[i] + i on, the
    /// vertex numbers going between them.
    std::string LooseText;
    std::vector<size_t> LooseTextStart;  ///< start of each piece in LooseText, plus the end
    std::string LineEnd = "\n";            ///< "\n" or "\r\n", as the first line ended
    bool ByteOrderMark = false;           ///< the text began with a UTF-8 byte-order mark (written back)
};

/// A mesh as read from a file. Positions and Triangles are what the merge
/// works on; every polygon of k corners became k - 2 consecutive triangles,
/// and TrianglePolygon says which polygon (face, facet) each one came from.
/// STL files are soups: every triangle corner is its own vertex, in file
/// order (vertex 3t + c is corner c of triangle t).
struct MeshFile {
    MeshFormat Format = MeshFormat::Unknown;
    std::string Name;                      ///< the display name given to ReadMesh
    std::vector<float> Positions;          ///< x, y, z per vertex
    std::vector<int32_t> Triangles;        ///< three corners per triangle
    std::vector<int32_t> TrianglePolygon;  ///< per triangle
    size_t PolygonCount = 0;
    size_t PolygonsSplit = 0;              ///< polygons of more than three corners
    /// Vertex numbers outside the triangles that a weld renumbers too: the
    /// corners of OBJ "l" and "p" statements, in file order (empty for STL
    /// and PLY). MergeCorners hands them to a merge with the triangles.
    std::vector<int32_t> LooseCorners;
    std::vector<std::string> Warnings;     ///< things read past or repaired, each a whole message
    StlDetails Stl;
    ObjDetails Obj;
    PlyDetails Ply;

    size_t VertexCount() const { return Positions.size() / 3; }
    size_t TriangleCount() const { return Triangles.size() / 3; }
};

/// The mesh after a weld, as raw arrays the caller owns.
/// VertexCount output vertices; output vertex j came from input vertex
/// SourceVertex[j] and now lies at Positions[3j..3j+2]. Triangles holds the
/// new three corners of every input triangle (3 * TriangleCount() entries, in
/// 0..VertexCount-1). KeepTriangle, when not null, holds one byte per input
/// triangle: zero drops the triangle from the output. LooseCorners holds the
/// new vertex of every entry of MeshFile::LooseCorners; null (fine when there
/// are none) works them out from the rest: an input vertex that survived
/// (SourceVertex) or is a triangle corner, else WriteMesh fails.
struct MeshWeld {
    size_t VertexCount;
    const int32_t* SourceVertex;
    const float* Positions;
    const int32_t* Triangles;
    const uint8_t* KeepTriangle;
    const int32_t* LooseCorners = nullptr;
};

/// The corners to hand to a merge that rewrites the corners of triangles
/// (faces of three vertex indices): mesh.Triangles, then mesh.LooseCorners
/// padded with its last entry to whole triangles, so that the merge
/// renumbers those too. After the merge, the first 3 * TriangleCount()
/// entries are MeshWeld::Triangles and the LooseCorners.size() after them
/// MeshWeld::LooseCorners. Just mesh.Triangles when there are no loose corners.
std::vector<int32_t> MergeCorners(const MeshFile& mesh);

/// Reads a whole file from memory. family picks the parser (Unknown: by
/// content, PLY and ASCII STL by their first word, else OBJ when it looks like
/// text, else binary STL); the exact encoding is always decided by content.
/// name is used in messages only. On failure returns false with one message
/// in error naming the file, the line (text) or byte offset (binary) and what
/// is wrong; mesh is then left empty. Warnings go to mesh->Warnings.
/// progress may be null.
bool ReadMesh(const void* data, size_t size, MeshFamily family, const char* name, MeshFile* mesh, std::string* error,
              const MeshProgress* progress);

/// The three parsers behind ReadMesh, for callers that know the family.
bool ReadStl(const void* data, size_t size, const char* name, MeshFile* mesh, std::string* error,
             const MeshProgress* progress);
bool ReadObj(const void* data, size_t size, const char* name, MeshFile* mesh, std::string* error,
             const MeshProgress* progress);
bool ReadPly(const void* data, size_t size, const char* name, MeshFile* mesh, std::string* error,
             const MeshProgress* progress);

/// Writes mesh after weld into out (replacing its contents). weld null means
/// the identity: every vertex and triangle as read. format Unknown (or the
/// format that was read) writes the file's own format with everything it held:
///   STL  binary (same header, normals and attributes of unmoved facets) or
///        ASCII with the same solids;
///   OBJ  every kept line in its place, vertex lines in order with their
///        colours, each triangle with its corners' texture-coordinate and
///        normal indices, at the place of the face it came from, "l" and "p"
///        statements with their vertices renumbered (kept also when all
///        their corners became one vertex);
///   PLY  same header (counts updated), same encoding, every property of the
///        surviving vertices and of the faces (a per-corner list split
///        with the face, any other property copied to each triangle of a
///        split face), other elements unchanged.
/// StlBinary or StlAscii for an STL file switches between the two (an ASCII
/// file becomes one header, a binary one solid "mesh"); any PLY format for a
/// PLY file keeps the file's encoding. Another family writes the geometry
/// only: STL with computed normals, plain "v"/"f" OBJ, or binary little-endian
/// PLY of float positions and triangles. Returns false with a message for an
/// inconsistent weld (an index out of range).
bool WriteMesh(const MeshFile& mesh, const MeshWeld* weld, MeshFormat format, std::string* out, std::string* error,
               const MeshProgress* progress);
