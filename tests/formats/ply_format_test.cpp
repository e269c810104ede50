/*
 * Builds PLY files in text and in both binary byte orders and checks that reading, welding,
 * splitting and writing keep every property that should survive. BuildPly and BuildPerCornerPly
 * write a header and then the values through Put and EndRecord, which hide the difference between
 * text and binary; the order of the Put calls must match the header. The parameterised tests run
 * such files through ReadOrFail and WriteOrFail and look into the stored records by property
 * offset. The remaining tests use small files written out by hand for single rules, such as empty
 * lists, byte-order marks and unknown header lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "format_fixtures.h"
#include "ply_values.h"

namespace {

// One combination of encoding and types for the parameterised tests. The type names go into the
// header and into Put as they stand, so they must be spellings that both Put and the reader know.
struct PlyLayout {
    // Used as the suffix of the test's name, so it must be unique within its suite and hold no
    // blanks or dashes.
    const char* Name;
    const char* Format;        // ascii, binary_little_endian, binary_big_endian
    const char* PositionType;  // of x, y, z
    const char* CountType;     // of the vertex_indices list
    const char* IndexType;     // of its items
};

void PrintTo(const PlyLayout& l, std::ostream* os) { *os << l.Name; }

// Appends value as the named PLY type, in text or in binary.
void Put(std::string* out, const char* type, double value, const PlyLayout& layout) {
    // A std::string makes the comparisons below compare characters; == on two char pointers would
    // compare addresses.
    const std::string t = type;
    if (std::strcmp(layout.Format, "ascii") == 0) {
        // Puts a blank between two values but none at the start of a line. This relies on
        // EndRecord, or the header, having left a line end as the last character.
        if (!out->empty() && out->back() != '\n') {
            *out += ' ';
        }
        char text[64];
        // Nine significant digits identify any float32 and seventeen any double, so reading the
        // text gives the same value back. The integer types lose their fraction, as they do in the
        // binary branch.
        if (t == "float" || t == "float32") {
            (void)std::snprintf(text, sizeof text, "%.9g", value);
        } else if (t == "double" || t == "float64") {
            (void)std::snprintf(text, sizeof text, "%.17g", value);
        } else {
            (void)std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
        }
        *out += text;
        return;
    }
    const bool big = std::strcmp(layout.Format, "binary_big_endian") == 0;
    // The type names exclude one another, so at most one of these lines appends bytes; an unknown
    // name would append nothing and shift all that follows. The value must fit the type, since
    // converting a double that is out of range is undefined.
    if (t == "char" || t == "int8") *out += Bytes(int8_t(value), big);
    if (t == "uchar" || t == "uint8") *out += Bytes(uint8_t(value), big);
    if (t == "short" || t == "int16") *out += Bytes(int16_t(value), big);
    if (t == "ushort" || t == "uint16") *out += Bytes(uint16_t(value), big);
    if (t == "int" || t == "int32") *out += Bytes(int32_t(value), big);
    if (t == "uint" || t == "uint32") *out += Bytes(uint32_t(value), big);
    if (t == "float" || t == "float32") *out += Bytes(float(value), big);
    if (t == "double" || t == "float64") *out += Bytes(value, big);
}

// Binary records follow each other without a separator. In text the line end also tells Put that
// the next value needs no blank before it.
void EndRecord(std::string* out, const PlyLayout& layout) {
    if (std::strcmp(layout.Format, "ascii") == 0) {
        *out += '\n';
    }
}

// A square of four vertices plus a fifth at the place of the third, with
// colours, normals and extra properties; faces with flags before their corner
// list and a material after it; an edge element; comments.
std::string BuildPly(const PlyLayout& l, bool quad) {
    // With quad set, the first two triangles are replaced by one face of four corners, so the file
    // has two faces instead of three.
    const std::string pt = l.PositionType;
    std::string out = "ply\nformat " + std::string(l.Format) +
                      " 1.0\ncomment made for a test\nobj_info scanner 7\nelement vertex 5\n"
                      "property " + pt + " x\nproperty " + pt + " y\nproperty " + pt + " z\n"
                      "property uchar red\nproperty uchar green\nproperty uchar blue\n"
                      "property float nx\nproperty float ny\nproperty float nz\n"
                      "property float64 confidence\nproperty int16 label\n"
                      "element face " + std::string(quad ? "2" : "3") + "\n"
                      "property uint8 flags\nproperty list " + l.CountType + " " + l.IndexType + " vertex_indices\n"
                      "property int material\n"
                      "comment between elements\n"
                      "element edge 1\nproperty int vertex1\nproperty int vertex2\nend_header\n";
    // Integer positions lose their fractions, so 0.1 and -2.5e-3 both become 0. Even then vertices
    // 2 and 4 are the one equal pair, and the expected welds hold for every layout.
    const double positions[5][3] = {{0, 0, 0}, {1, 0, 0.1}, {1, 1, -2.5e-3}, {0, 1, 1e6}, {1, 1, -2.5e-3}};
    for (int v = 0; v < 5; ++v) {
        for (const double c : positions[v]) {
            Put(&out, l.PositionType, c, l);
        }
        // Red runs from 0 to 160 and green from 255 down to 251, so both fit a uchar. Vertices 2
        // and 4 get different colours, which shows whose properties survive a weld.
        for (const double c : {40.0 * v, 255.0 - v, 7.0}) {
            Put(&out, "uchar", c, l);
        }
        for (const double c : {0.0, 0.0, v % 2 == 0 ? 1.0 : -1.0}) {
            Put(&out, "float", c, l);
        }
        // Most multiples of 0.1 are inexact as doubles, so this property shows whether all digits
        // are kept. "double" and "short" are the same types as the header's float64 and int16.
        Put(&out, "double", 0.1 * v, l);
        Put(&out, "short", -7 - v, l);
        EndRecord(&out, l);
    }
    std::vector<std::vector<int>> faces = {{0, 1, 2}, {2, 3, 0}, {0, 4, 3}};
    if (quad) {
        faces = {{0, 1, 2, 3}, {0, 4, 3}};
    }
    for (size_t f = 0; f < faces.size(); ++f) {
        // One byte before the corner list, so the list does not start the record. The material
        // after it has no fixed offset, because its place depends on how long the list is.
        Put(&out, "uchar", double(10 + f), l);
        Put(&out, l.CountType, double(faces[f].size()), l);
        for (const int v : faces[f]) {
            Put(&out, l.IndexType, v, l);
        }
        Put(&out, "int", -100.0 * double(f + 1), l);
        EndRecord(&out, l);
    }
    // The edge joins 1 and 3. Both survive the weld under their old numbers, so this record is
    // expected to come out unchanged.
    Put(&out, "int", 1, l);
    Put(&out, "int", 3, l);
    EndRecord(&out, l);
    return out;
}

class PlyLayoutTest : public ::testing::TestWithParam<PlyLayout> {};

TEST_P(PlyLayoutTest, IdentityWriteGivesTheSameBytes) {
    const std::string bytes = BuildPly(GetParam(), false);
    const MeshFile mesh = ReadOrFail(bytes, MeshFamily::Ply);
    EXPECT_EQ(mesh.VertexCount(), 5u);
    EXPECT_EQ(mesh.Triangles, (std::vector<int32_t>{0, 1, 2, 2, 3, 0, 0, 4, 3}));
    // The z of vertex 3. One million is exact in each position type used, including int.
    EXPECT_EQ(mesh.Positions[3 * 3 + 2], 1e6f);
    const std::string out = WriteOrFail(mesh, nullptr);
    // Binary output can be compared byte for byte. In text the same number may be spelled
    // differently, so there the stored values are compared instead.
    if (mesh.Format != MeshFormat::PlyAscii) {
        EXPECT_EQ(out, bytes);
        return;
    }
    // Text: the same header and the same numbers, and a second round trip
    // changes nothing.
    const MeshFile back = ReadOrFail(out, MeshFamily::Ply);
    EXPECT_EQ(back.Ply.HeaderLines, mesh.Ply.HeaderLines);
    // The loop below indexes both lists with the same number, so unequal lengths have to stop the
    // test here.
    ASSERT_EQ(back.Ply.Elements.size(), mesh.Ply.Elements.size());
    for (size_t e = 0; e < mesh.Ply.Elements.size(); ++e) {
        EXPECT_EQ(back.Ply.Elements[e].Data, mesh.Ply.Elements[e].Data) << "element " << e;
    }
    EXPECT_EQ(WriteOrFail(back, nullptr), out);
}

TEST_P(PlyLayoutTest, WeldKeepsThePropertiesOfSurvivorsAndWritesMovedPositions) {
    const MeshFile mesh = ReadOrFail(BuildPly(GetParam(), false), MeshFamily::Ply);
    ExactWeld weld = WeldEqualPositions(mesh);
    // Vertex 4 merges into 2. The four survivors come first in the file, so their old and new
    // numbers are the same, and the checks below can use one index for both meshes.
    ASSERT_EQ(weld.SourceVertex, (std::vector<int32_t>{0, 1, 2, 3}));
    // Index 3 * 1 + 1 is the y of the new vertex 1. The writer must take positions from the weld
    // and the other properties from the source record. The value 2 is whole, so it also fits the
    // layout with int positions.
    weld.Positions[3 * 1 + 1] = 2.0f;  // vertex 1 moves
    weld.Keep[1] = 0;                  // the second face is dropped
    const MeshWeld view = weld.View(true);
    const MeshFile back = ReadOrFail(WriteOrFail(mesh, &view), MeshFamily::Ply);
    ASSERT_EQ(back.VertexCount(), 4u);
    EXPECT_EQ(back.Positions[3 * 1 + 1], 2.0f);
    // The kept faces are 0 1 2 and 0 4 3. In the second one 4 has become 2, which gives 0 2 3.
    EXPECT_EQ(back.Triangles, (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
    const PlyElement& before = mesh.Ply.Elements[0];
    const PlyElement& after = back.Ply.Elements[0];
    // Every property but y of vertex 1 as it was.
    for (size_t v = 0; v < 4; ++v) {
        // With float positions a record is 12 + 3 + 12 + 8 + 2 = 37 bytes, and y fills bytes 4 to
        // 7.
        const size_t size = PlyRecordSize(before, v);
        ASSERT_EQ(PlyRecordSize(after, v), size);
        // Property 1 is y. Vertex records hold no list here, so its offset is the same in both
        // byte orders and false will do.
        const size_t y_at = PlyPropertyOffset(before, PlyRecordAt(before, v), 1, false);
        const size_t y_size = PlyTypeSize(before.Properties[1].Type);
        for (size_t b = 0; b < size; ++b) {
            // Skips the bytes of the one value that was moved on purpose; each other byte of the
            // record must match.
            if (v == 1 && b >= y_at && b < y_at + y_size) {
                continue;
            }
            EXPECT_EQ(PlyRecordAt(after, v)[b], PlyRecordAt(before, v)[b]) << "vertex " << v << " byte " << b;
        }
    }
    // The kept faces keep their flags and materials; the edge is as it was.
    const PlyElement& faces = back.Ply.Elements[1];
    ASSERT_EQ(faces.Count, 2u);
    // For a mesh read from text this is false, and the loads below then read its stored records as
    // little-endian.
    const bool big = back.Format == MeshFormat::PlyBinaryBigEndian;
    // Output face 1 is input face 2, as the one between was dropped. Its flags were 10 + 2 = 12,
    // and they are the first byte of the record.
    EXPECT_EQ(PlyRecordAt(faces, 1)[0], 12);
    const uint8_t* record = PlyRecordAt(faces, 1);
    // Property 2 is the material, behind the corner list. With a uchar count and int corners it
    // lies at 1 + 1 + 3 * 4 = 14, and face 2 had -100 * 3 = -300.
    EXPECT_EQ(PlyLoadInteger(record + PlyPropertyOffset(faces, record, 2, big), PlyType::Int32, big), -300);
    EXPECT_EQ(back.Ply.Elements[2].Data, mesh.Ply.Elements[2].Data);
    // The count in this line has to follow the weld, from 5 to 4, while the lines around it stay
    // as they were.
    EXPECT_EQ(back.Ply.HeaderLines[4], "element vertex 4");
    EXPECT_EQ(back.Ply.HeaderLines[2], "comment made for a test");
    EXPECT_EQ(back.Ply.HeaderLines[3], "obj_info scanner 7");
}

TEST_P(PlyLayoutTest, PolygonsAreSplitAndEachTriangleKeepsTheFaceProperties) {
    const MeshFile mesh = ReadOrFail(BuildPly(GetParam(), true), MeshFamily::Ply);
    EXPECT_EQ(mesh.PolygonCount, 2u);
    EXPECT_EQ(mesh.PolygonsSplit, 1u);
    // Names the source polygon of each triangle: the quad gave the first two, the plain triangle
    // the third. The writer has to copy face properties by such a mapping, not by the triangle's
    // own number.
    EXPECT_EQ(mesh.TrianglePolygon, (std::vector<int32_t>{0, 0, 1}));
    const MeshFile back = ReadOrFail(WriteOrFail(mesh, nullptr), MeshFamily::Ply);
    EXPECT_EQ(back.Triangles, mesh.Triangles);
    const PlyElement& faces = back.Ply.Elements[1];
    ASSERT_EQ(faces.Count, 3u);
    const bool big = back.Format == MeshFormat::PlyBinaryBigEndian;
    // Face 0 had flags 10 and material -100, face 1 had 11 and -200. Both halves of the quad
    // repeat the values of face 0.
    const int64_t expected_material[3] = {-100, -100, -200};
    const int expected_flags[3] = {10, 10, 11};
    for (size_t f = 0; f < 3; ++f) {
        const uint8_t* record = PlyRecordAt(faces, f);
        EXPECT_EQ(record[0], expected_flags[f]) << "face " << f;
        EXPECT_EQ(PlyLoadInteger(record + PlyPropertyOffset(faces, record, 2, big), PlyType::Int32, big),
                  expected_material[f])
            << "face " << f;
    }
}

// The list covers the three encodings, both spellings of the type names, signed and unsigned
// counts, and indices of one, two and four bytes. The largest count is 4 and the largest index 4,
// so they fit the smallest types.
const PlyLayout kLayouts[] = {
    {"AsciiFloat", "ascii", "float", "uchar", "int"},
    {"AsciiDoubleUshortUint", "ascii", "double", "ushort", "uint"},
    {"LittleFloatUcharInt", "binary_little_endian", "float", "uchar", "int"},
    {"LittleDoubleUint8Uint32", "binary_little_endian", "float64", "uint8", "uint32"},
    {"LittleShortCountShortIndex", "binary_little_endian", "float32", "int16", "int16"},
    {"LittleIntCountCharIndex", "binary_little_endian", "float", "int32", "int8"},
    {"LittleIntPositionsUintCount", "binary_little_endian", "int", "uint", "ushort"},
    {"BigFloatUcharInt", "binary_big_endian", "float", "uchar", "int"},
    {"BigDoubleUshortUint", "binary_big_endian", "double", "ushort", "uint"},
    {"BigCharCountUint8Index", "binary_big_endian", "float", "char", "uchar"},
};

INSTANTIATE_TEST_SUITE_P(Layouts, PlyLayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<PlyLayout>& info) { return info.param.Name; });

// A pentagon (vertices 0 to 4) and a triangle (2, 1, 5), each face with
// texture coordinates (two floats a corner), a tag a corner, and a list of
// two numbers that is not per corner.
std::string BuildPerCornerPly(const PlyLayout& l) {
    // Uses just the Format of the layout; the types are fixed in the header text, and the Put
    // calls below name the same ones.
    std::string out = "ply\nformat " + std::string(l.Format) +
                      " 1.0\nelement vertex 6\nproperty float x\nproperty float y\nproperty float z\n"
                      "element face 2\nproperty list uchar int vertex_indices\nproperty list uchar float texcoord\n"
                      "property short id\nproperty list uchar uchar tag\nproperty list uchar int groups\nend_header\n";
    // Concave: the dent at vertex 3 keeps a fan from vertex 0 out.
    const float positions[6][3] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {2, 1, 0}, {0, 4, 0}, {6, 2, 0}};
    for (const auto& p : positions) {
        for (const float c : p) {
            Put(&out, "float", c, l);
        }
        EndRecord(&out, l);
    }
    // The pentagon splits into three triangles and the second face is one already, so a reader
    // ends up with four.
    const std::vector<std::vector<int>> faces = {{0, 1, 2, 3, 4}, {2, 1, 5}};
    for (size_t f = 0; f < faces.size(); ++f) {
        const std::vector<int>& corners = faces[f];
        Put(&out, "uchar", double(corners.size()), l);
        for (const int v : corners) {
            Put(&out, "int", v, l);
        }
        // Two values a corner: 10 for the pentagon and 6 for the triangle.
        Put(&out, "uchar", double(2 * corners.size()), l);
        // The values depend on the vertex number alone, so a corner's texture coordinates tell
        // which vertex they belong to: vertex 3 has 0.75 and 0.625. Steps of a quarter and an
        // eighth are exact in float32, so the test can compare with ==.
        for (const int v : corners) {
            Put(&out, "float", 0.25 * v, l);
            Put(&out, "float", 1 - 0.125 * v, l);
        }
        Put(&out, "short", 70 + double(f), l);
        Put(&out, "uchar", double(corners.size()), l);
        for (const int v : corners) {
            Put(&out, "uchar", 100 + v, l);
        }
        // The count is 2 for both faces, whatever their number of corners. The second value is the
        // face's number, which later shows the source of the copy.
        Put(&out, "uchar", 2, l);
        Put(&out, "int", -1, l);
        Put(&out, "int", double(f), l);
        EndRecord(&out, l);
    }
    return out;
}

class PlyPerCornerTest : public ::testing::TestWithParam<PlyLayout> {};

TEST_P(PlyPerCornerTest, ListsPerCornerAreSplitWithTheirPolygon) {
    const MeshFile mesh = ReadOrFail(BuildPerCornerPly(GetParam()), MeshFamily::Ply, "corners.ply");
    ASSERT_EQ(mesh.TriangleCount(), 4u);
    const std::vector<PlyProperty>& properties = mesh.Ply.Elements[1].Properties;
    // 10 values for 5 corners and 6 for 3 both give two a corner; the reader has to find the same
    // ratio in every face.
    EXPECT_EQ(properties[1].ValuesPerCorner, 2u);  // texcoord
    EXPECT_EQ(properties[3].ValuesPerCorner, 1u);  // tag
    EXPECT_EQ(properties[4].ValuesPerCorner, 0u);  // groups: 2 is no multiple of 5
    ASSERT_EQ(mesh.Warnings.size(), 1u);
    EXPECT_NE(mesh.Warnings[0].find("corners.ply: face list \"groups\" is copied whole"), std::string::npos)
        << mesh.Warnings[0];

    // A weld that drops nothing and renumbers every vertex (reversed order).
    ExactWeld weld;
    for (int32_t v = 5; v >= 0; --v) {
        weld.SourceVertex.push_back(v);
        weld.Positions.insert(weld.Positions.end(), &mesh.Positions[3 * size_t(v)], &mesh.Positions[3 * size_t(v)] + 3);
    }
    // Reversing six vertices sends v to 5 - v. The same subtraction undoes it, which the check
    // below uses to get back to the input vertex.
    for (const int32_t corner : mesh.Triangles) {
        weld.Triangles.push_back(5 - corner);
    }
    const MeshWeld view = weld.View();
    const MeshFile back = ReadOrFail(WriteOrFail(mesh, &view), MeshFamily::Ply);
    const PlyElement& faces = back.Ply.Elements[1];
    ASSERT_EQ(faces.Count, 4u);
    const bool big = back.Format == MeshFormat::PlyBinaryBigEndian;
    for (size_t t = 0; t < 4; ++t) {
        const uint8_t* record = PlyRecordAt(faces, t);
        // Reads one list of the current record as doubles. The count is taken as a single byte,
        // which fits because each list in this file has a uchar count; the items start right
        // behind it.
        auto list = [&](size_t property, PlyType type) {
            const uint8_t* p = record + PlyPropertyOffset(faces, record, property, big);
            const int64_t n = PlyLoadInteger(p, PlyType::UInt8, big);
            std::vector<double> values;
            for (int64_t i = 0; i < n; ++i) {
                values.push_back(PlyLoadReal(p + 1 + size_t(i) * PlyTypeSize(type), type, big));
            }
            return values;
        };
        // The corners are taken from the output instead of being fixed, so the test does not
        // depend on how the pentagon was cut or which corner comes first.
        const std::vector<double> corners = list(0, PlyType::Int32);
        ASSERT_EQ(corners.size(), 3u) << "triangle " << t;
        std::vector<double> texcoord, tags;
        for (const double c : corners) {
            // Output corner 2, for example, was input vertex 3 and must carry 0.75, 0.625 and the
            // tag 103.
            const double v = 5 - c;  // the input vertex, whose values the corner must carry
            texcoord.insert(texcoord.end(), {0.25 * v, 1 - 0.125 * v});
            tags.push_back(100 + v);
        }
        EXPECT_EQ(list(1, PlyType::Float32), texcoord) << "triangle " << t;
        EXPECT_EQ(list(3, PlyType::UInt8), tags) << "triangle " << t;
        // The first three triangles come from the pentagon, face 0, and the last from face 1. Each
        // gets the whole list of two.
        EXPECT_EQ(list(4, PlyType::Int32), (std::vector<double>{-1, t < 3 ? 0.0 : 1.0})) << "triangle " << t;
        EXPECT_EQ(PlyLoadInteger(record + PlyPropertyOffset(faces, record, 2, big), PlyType::Int16, big),
                  t < 3 ? 70 : 71);
    }
}

// The builder reads just the encoding, so one entry for each is enough; the type fields are filled
// to complete the struct.
INSTANTIATE_TEST_SUITE_P(Encodings, PlyPerCornerTest,
                         ::testing::Values(PlyLayout{"Ascii", "ascii", "float", "uchar", "int"},
                                           PlyLayout{"Little", "binary_little_endian", "float", "uchar", "int"},
                                           PlyLayout{"Big", "binary_big_endian", "float", "uchar", "int"}),
                         [](const ::testing::TestParamInfo<PlyLayout>& info) { return info.param.Name; });

TEST(Ply, ListsOfAnotherLengthAreCopiedWhole) {
    // "weights" has 2 values for the quad and 6 for the triangle: not one
    // multiple of the corner count, so each triangle gets the quad's whole list.
    const std::string text =
        "ply\nformat ascii 1.0\nelement vertex 5\nproperty float x\nproperty float y\nproperty float z\n"
        "element face 2\nproperty list uchar int vertex_indices\nproperty list uchar float weights\nend_header\n"
        "0 0 0\n1 0 0\n1 1 0\n0 1 0\n2 2 0\n4 0 1 2 3 2 0.5 0.25\n3 1 4 2 6 1 2 3 4 5 6\n";
    const MeshFile mesh = ReadOrFail(text, MeshFamily::Ply);
    EXPECT_EQ(mesh.Ply.Elements[1].Properties[1].ValuesPerCorner, 0u);
    const std::vector<std::string> lines = Lines(WriteOrFail(mesh, nullptr));
    ASSERT_EQ(lines.size(), 18u);
    for (size_t f = 15; f < 17; ++f) {
        // The expected ending is 11 characters long, leading blank included. The corners before it
        // are left open, since either diagonal of the quad would do.
        EXPECT_EQ(lines[f].substr(lines[f].size() - 11), " 2 0.5 0.25") << lines[f];
    }
    EXPECT_EQ(lines[17], "3 1 4 2 6 1 2 3 4 5 6");
}

TEST(Ply, EmptyPerCornerListsStayEmpty) {
    // "uv" is per corner (two values a corner) where it is given; a face
    // without it has an empty list, and so must each of its triangles.
    const std::string text =
        "ply\nformat ascii 1.0\nelement vertex 5\nproperty float x\nproperty float y\nproperty float z\n"
        "element face 3\nproperty list uchar int vertex_indices\nproperty list uchar float uv\nproperty uchar tag\n"
        "end_header\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n2 2 0\n"
        "3 0 1 2 0 7\n4 0 1 2 3 8 0 0.5 1 0.5 1 1.5 0 1.5 8\n4 1 4 2 0 0 9\n";
    const MeshFile mesh = ReadOrFail(text, MeshFamily::Ply);
    // The empty list of the first face must not count against the ratio: 8 values for 4 corners
    // give two a corner.
    ASSERT_EQ(mesh.Ply.Elements[1].Properties[1].ValuesPerCorner, 2u);
    const std::vector<std::string> lines = Lines(WriteOrFail(mesh, nullptr));
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[16], "3 0 1 2 0 7");
    for (size_t t = 0; t < 2; ++t) {  // the quad's corners carry their own values
        const std::string& line = lines[17 + t];
        // The line is parsed instead of compared as text, because the quad may be cut along either
        // diagonal and its corners may start anywhere.
        std::istringstream numbers(line);
        int count = 0, uv_count = 0, tag = 0;
        int c[3];
        float uv[6];
        numbers >> count >> c[0] >> c[1] >> c[2] >> uv_count;
        for (float& value : uv) {
            numbers >> value;
        }
        numbers >> tag;
        // The stream turns false if any number was missing, so a short line stops the test before
        // its values are used.
        ASSERT_TRUE(numbers && count == 3 && uv_count == 6 && tag == 8) << line;
        for (size_t i = 0; i < 3; ++i) {
            // In the input, vertices 0 to 3 have the pairs (0, 0.5), (1, 0.5), (1, 1.5) and (0,
            // 1.5). So the first value is 1 for vertices 1 and 2, and the second is 0.5 for
            // vertices 0 and 1.
            EXPECT_EQ(uv[2 * i], c[i] == 1 || c[i] == 2 ? 1.0f : 0.0f) << line;
            EXPECT_EQ(uv[2 * i + 1], c[i] < 2 ? 0.5f : 1.5f) << line;
        }
    }
    for (size_t t = 0; t < 2; ++t) {  // the second quad's triangles: no values
        const std::string& line = lines[19 + t];
        EXPECT_EQ(line.substr(line.size() - 4), " 0 9") << line;
        // Five blanks mean six numbers: the count, three corners, the 0 of the empty list and the
        // tag. The ending alone could also match a filled list whose last value is 0.
        EXPECT_EQ(std::count(line.begin(), line.end(), ' '), 5) << line;
    }
}

// Binary doubles follow the number rule of the text formats: too small for
// a float32 reads as (signed) zero, infinity and NaN are values, a finite
// number beyond the float32 range is refused (malformed_files_test).
TEST(Ply, BinaryDoublePositionsReadAsTheTextWouldBe) {
    const double inf = std::numeric_limits<double>::infinity();
    // 4.9e-324 is the smallest double above zero. 3.4028235e38 lies slightly above the largest
    // float32 but still rounds to it, so it is accepted and not taken as out of range.
    const struct {
        double In;
        float Out;
    } cases[] = {{1e-50, 0.0f},   {-1e-50, -0.0f}, {4.9e-324, 0.0f}, {3.4028235e38, 3.4028235e38f},
                 {inf, float(inf)}, {-inf, -float(inf)}, {-2.5, -2.5f}};
    for (const bool big : {false, true}) {
        // One vertex for each case and one more for the NaN appended after the loop. The tested
        // value is x; y and z are 0.
        std::string text = std::string("ply\nformat ") + (big ? "binary_big_endian" : "binary_little_endian") +
                           " 1.0\nelement vertex " + std::to_string(std::size(cases) + 1) +
                           "\nproperty double x\nproperty double y\nproperty double z\nend_header\n";
        for (const auto& c : cases) {
            text += Bytes(c.In, big) + Bytes(0.0, big) + Bytes(0.0, big);
        }
        // NaN is unequal to itself, so it cannot go into the table, whose entries are checked with
        // EXPECT_EQ.
        text += Bytes(std::numeric_limits<double>::quiet_NaN(), big) + Bytes(0.0, big) + Bytes(0.0, big);
        const MeshFile mesh = ReadOrFail(text, MeshFamily::Ply);
        ASSERT_EQ(mesh.VertexCount(), std::size(cases) + 1);
        for (size_t v = 0; v < std::size(cases); ++v) {
            EXPECT_EQ(mesh.Positions[3 * v], cases[v].Out) << cases[v].In;
            // -0.0f and 0.0f compare equal, so the sign of a zero needs a check of its own.
            EXPECT_EQ(std::signbit(mesh.Positions[3 * v]), std::signbit(cases[v].Out)) << cases[v].In;
        }
        EXPECT_TRUE(std::isnan(mesh.Positions[3 * std::size(cases)]));
        // Positions hold float32 values, where 1e-50 has become 0. Without a weld the writer must
        // therefore use the stored doubles and not the positions.
        EXPECT_EQ(WriteOrFail(mesh, nullptr), text) << "doubles are written back as they were";
    }
}

// A byte-order mark before "ply": read past, offsets still the file's, and
// written back in front of the header.
TEST(Ply, ByteOrderMarkBeforeTheHeader) {
    const std::string header = "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\n"
                               "property float y\nproperty float z\nelement face 1\n"
                               "property list uchar int vertex_indices\nend_header\n";
    std::string binary = header;
    for (const float c : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) {
        binary += Bytes(c);
    }
    // The face record: a count byte of 3 and three 4-byte corners.
    binary += "\x03" + Bytes(int32_t(0)) + Bytes(int32_t(1)) + Bytes(int32_t(2));
    const std::string ascii =
        "ply\r\nformat ascii 1.0\r\nelement vertex 3\r\nproperty float x\r\nproperty float y\r\nproperty float z\r\n"
        "element face 1\r\nproperty list uchar int vertex_indices\r\nend_header\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n3 0 1 2\r\n";
    // The text body also has Windows line ends, so the mark and the line ends must both come back
    // unchanged.
    for (const std::string& body : {binary, ascii}) {
        const std::string text = "\xEF\xBB\xBF" + body;
        // Unknown leaves it to the reader to recognise "ply" behind the mark.
        for (const MeshFamily family : {MeshFamily::Ply, MeshFamily::Unknown}) {
            const MeshFile mesh = ReadOrFail(text, family, "marked.ply");
            EXPECT_EQ(mesh.Format, ReadOrFail(body, MeshFamily::Ply).Format);
            EXPECT_EQ(mesh.Positions, (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
            EXPECT_EQ(mesh.Triangles, (std::vector<int32_t>{0, 1, 2}));
            EXPECT_TRUE(mesh.Warnings.empty());
            EXPECT_EQ(WriteOrFail(mesh, nullptr), text);
        }
    }
    MeshFile mesh;
    std::string error;
    // Thirty data bytes hold two whole vertices of 12 bytes and half of the third. The message
    // must name the start of the broken one: 3 bytes of mark, the header, then 24.
    const std::string cut = "\xEF\xBB\xBF" + binary.substr(0, header.size() + 30);
    EXPECT_FALSE(ReadMesh(cut.data(), cut.size(), MeshFamily::Ply, "marked.ply", &mesh, &error, nullptr));
    EXPECT_NE(error.find("byte offset " + std::to_string(3 + header.size() + 24)), std::string::npos) << error;
}

TEST(Ply, UnknownHeaderLinesAreSkippedWithAWarningAndKept) {
    // As an old exporter wrote it, without "comment".
    const std::string text =
        "ply\nformat ascii 1.0\nCreated by Blender3D 247 - www.blender.org, source file: \nelement vertex 3\n"
        "property float x\nproperty float y\nproperty float z\nelement face 1\n"
        "property list uchar uint vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    const MeshFile mesh = ReadOrFail(text, MeshFamily::Ply, "old.ply");
    EXPECT_EQ(mesh.TriangleCount(), 1u);
    ASSERT_EQ(mesh.Warnings.size(), 1u);
    // The line is named by its number in the file, counted from 1, and its text is quoted up to 40
    // characters followed by dots.
    EXPECT_EQ(mesh.Warnings[0],
              "old.ply:3: unknown header line \"Created by Blender3D 247 - www.blender.o...\" was skipped");
    // The unknown line must come back in its place, with the blank at its end.
    EXPECT_EQ(WriteOrFail(mesh, nullptr), text);
}

TEST(Ply, PointCloudWithoutFacesRoundTrips) {
    const std::string text =
        "ply\r\nformat ascii 1.0\r\nelement vertex 2\r\nproperty float x\r\nproperty float y\r\nproperty float z\r\n"
        "property list uchar float extra\r\nend_header\r\n0.5 1 2 2 7 8\r\n3 4 5 0\r\n";
    // The list property gives the two vertices records of different length, one with two values
    // and one with none, and there is no face element at all. Neither may disturb the positions or
    // the text.
    const MeshFile mesh = ReadOrFail(text, MeshFamily::Ply);
    EXPECT_EQ(mesh.TriangleCount(), 0u);
    EXPECT_EQ(mesh.Positions, (std::vector<float>{0.5f, 1, 2, 3, 4, 5}));
    EXPECT_EQ(WriteOrFail(mesh, nullptr), text);
}

TEST(Ply, FromAnotherFormatIsBinaryLittleEndian) {
    const MeshFile obj = ReadOrFail("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 4 3\n", MeshFamily::Obj);
    // PlyAscii is asked for, but a mesh that came from OBJ is written as binary little-endian.
    // Reading the result back shows the format that was really used.
    const MeshFile ply = ReadOrFail(WriteOrFail(obj, nullptr, MeshFormat::PlyAscii), MeshFamily::Ply);
    EXPECT_EQ(ply.Format, MeshFormat::PlyBinaryLittleEndian);
    EXPECT_EQ(ply.Positions, obj.Positions);
    // The quad 1 2 4 3 was split when the OBJ text was read, so the PLY file has to hold the same
    // two triangles in the same order.
    EXPECT_EQ(ply.Triangles, obj.Triangles);
}

}  // namespace
