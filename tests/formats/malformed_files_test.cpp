/*
 * Feeds broken mesh files and odd coordinate texts to ReadMesh, and bad welds to WriteMesh, and
 * checks both the refusal and the words of the message. Two tables of cases drive the
 * parameterized tests: each entry of kCases must be refused, while each of kNumbers is set into
 * four otherwise sound files that must agree on it. Small builders put together the binary and PLY
 * inputs, and the expected line numbers and byte offsets depend on their exact lengths. What reads
 * well in the number test is also written and read again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <utility>
#include <string>
#include <vector>

#include "format_fixtures.h"

namespace {

// Bytes is a std::string, not a C string, because binary cases hold zero bytes that would end a C
// string early. Name becomes part of the test's name, so it must be unique in the table and hold
// only letters, digits and underscores.
struct MalformedCase {
    const char* Name;
    MeshFamily Family;
    std::string Bytes;
    std::vector<std::string> Fragments;  // each must be in the message
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as
// MalformedCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.Name; }

class MalformedFileTest : public ::testing::TestWithParam<MalformedCase> {};

// Runs once for each entry of kCases. The checks after the read are EXPECTs, so one run reports
// every missing fragment as well as a wrong prefix or a mesh left filled.
TEST_P(MalformedFileTest, IsRefusedWithAMessageThatSaysWhereAndWhat) {
    const MalformedCase& c = GetParam();
    // A copy of exactly the file's size, so that a read past its end is seen
    // by the sanitizers.
    std::vector<char> bytes(c.Bytes.begin(), c.Bytes.end());
    MeshFile mesh;
    // Two vertices are put in beforehand, so the check at the end shows that a failed read clears
    // what the caller's mesh held, not just that nothing was added.
    mesh.Positions.assign(6, 1.0f);
    std::string error;
    EXPECT_FALSE(ReadMesh(bytes.data(), bytes.size(), c.Family, "broken.mesh", &mesh, &error, nullptr));
    // With a start of 0, rfind can match only at the beginning, so this asks that the message
    // start with the name given to ReadMesh.
    EXPECT_EQ(error.rfind("broken.mesh", 0), 0u) << error;
    // Fragments may stand anywhere in the message and in any order, so its wording can change
    // around them.
    for (const std::string& fragment : c.Fragments) {
        EXPECT_NE(error.find(fragment), std::string::npos) << "missing \"" << fragment << "\" in: " << error;
    }
    EXPECT_TRUE(mesh.Positions.empty() && mesh.Triangles.empty()) << "a failed read leaves the mesh empty";
}

// Makes n binary STL facets of 50 bytes: 12 for a zero normal, 36 for three equal corners and 2
// for a zero attribute word. The size matters, since the number of triangles a file holds follows
// from its length.
std::string Facets(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += std::string(12, '\0') + std::string(36, '\x3f') + std::string(2, '\0');
    }
    return out;
}

// The 84 bytes before the facets: 80 of filler, then the declared count at offset 80. The filler
// does not begin with "solid"; the case that needs that word replaces the first 5 bytes, so the
// count stays in place. Bytes copies the value in memory order, which gives STL's little-endian
// count on a little-endian machine.
std::string Header(uint32_t count) { return std::string(80, 'h') + Bytes(count); }

const char kPlyStart[] = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n";
const char kPlyFaces[] = "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
// The binary twin of kPlyStart, 104 bytes long. With the 65 of kPlyFaces the data starts at byte
// 169, so a longer or shorter header line moves the offsets expected below.
const char kBinaryStart[] =
    "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n";

// The floats 0 to 8, which are three vertices of 12 bytes, as many as kBinaryStart declares. After
// these 36 bytes comes the face data.
std::string BinaryVertices() {
    std::string out;
    for (int i = 0; i < 9; ++i) {
        out += Bytes(float(i));
    }
    return out;
}

// Text cases expect the line of the fault, binary ones a byte offset. In PlyBinaryCornerOutOfRange
// the face record starts at 169 + 36 = 205, the offset expected; PlyBinaryTruncatedFaces expects
// 206, just past the list's length byte. PlyBinaryTruncatedVertices has 115 header bytes and 30 of
// data: two whole records take 24, so the third, cut short, starts at 139. In
// StlCountLargerThanData the 184 bytes less 84 leave room for 2 facets, not 10. ObjZeroByte gives
// its length, 17, because the text would otherwise end at its zero byte.
const MalformedCase kCases[] = {
    // STL
    {"StlEmpty", MeshFamily::Stl, "", {"the file is empty"}},
    {"StlTooShort", MeshFamily::Stl, "abc", {"3 bytes", "84 at least", "\"solid\""}},
    {"StlCountLargerThanData", MeshFamily::Stl, Header(10) + Facets(2),
     {"byte offset 80", "declares 10 triangles", "holds 2"}},
    {"StlCountLargerSolidHeader", MeshFamily::Stl, "solid" + Header(1000).substr(5) + Facets(3),
     {"declares 1000 triangles", "holds 3"}},
    {"StlAsciiBadNumber", MeshFamily::Stl, "solid a\nfacet normal 0 0 x\n", {"broken.mesh:2:", "expected a number", "\"x\""}},
    {"StlAsciiNoOuterLoop", MeshFamily::Stl, "solid a\n facet normal 0 0 1\n  vertex 0 0 0\n",
     {"broken.mesh:3:", "expected \"outer\"", "\"vertex\""}},
    {"StlAsciiTwoVertices", MeshFamily::Stl,
     "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nendloop\nendfacet\nendsolid a\n",
     {"broken.mesh:2:", "facet with 2 vertices"}},
    {"StlAsciiStrayWord", MeshFamily::Stl, "solid a\nhello\n", {"broken.mesh:2:", "\"facet\" or \"endsolid\"", "\"hello\""}},
    {"StlAsciiEndsInFacet", MeshFamily::Stl, "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\n",
     {"broken.mesh:5:", "expected \"vertex\" or \"endloop\", found the end of the file"}},
    {"StlAsciiTextAfterEndsolid", MeshFamily::Stl, "solid a\nendsolid a\nfacet\n", {"broken.mesh:3:", "expected \"solid\""}},
    {"StlAsciiCoordinateOutOfFloatRange", MeshFamily::Stl,
     "solid a\nfacet normal 0 0 1\nouter loop\nvertex 1e39 0 0\n",
     {"broken.mesh:4:", "\"1e39\" is out of the float32 range"}},
    {"StlAsciiLargeDespiteANegativeExponent", MeshFamily::Stl,
     "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0123456789012345678901234567890123456789012E-2\n",
     {"broken.mesh:4:", "out of the float32 range"}},
    // OBJ
    {"ObjVertexNotANumber", MeshFamily::Obj, "v 1 2 x\n", {"broken.mesh:1:", "\"x\" is not a number"}},
    {"ObjVertexTooFewNumbers", MeshFamily::Obj, "# c\nv 1 2\n", {"broken.mesh:2:", "found 2"}},
    {"ObjVertexOutOfFloatRange", MeshFamily::Obj, "# c\nv 0 -1e39 0\n",
     {"broken.mesh:2:", "\"-1e39\" is out of the float32 range"}},
    {"ObjLineCornerOutOfRange", MeshFamily::Obj, "v 0 0 0\nv 1 0 0\nl 1 3\n",
     {"broken.mesh:3:", "line corner \"3\"", "from 1 to 2"}},
    {"ObjPointCornerNotANumber", MeshFamily::Obj, "v 0 0 0\np 1 x\n", {"broken.mesh:2:", "point corner \"x\""}},
    {"ObjFaceOutOfRange", MeshFamily::Obj, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n",
     {"broken.mesh:4:", "\"4\"", "from 1 to 3"}},
    {"ObjFaceBeforeItsVertex", MeshFamily::Obj, "v 0 0 0\nv 1 0 0\nf 1 2 3\nv 0 1 0\n", {"broken.mesh:3:", "\"3\""}},
    {"ObjFaceZeroIndex", MeshFamily::Obj, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n", {"broken.mesh:4:", "\"0\""}},
    {"ObjRelativeIndexTooFarBack", MeshFamily::Obj, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -1 -2 -4\n",
     {"broken.mesh:4:", "\"-4\""}},
    {"ObjFaceTwoCorners", MeshFamily::Obj, "v 0 0 0\nv 1 0 0\nf 1 2\n", {"broken.mesh:3:", "three corners, found 2"}},
    {"ObjFaceBadTexcoord", MeshFamily::Obj, "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/2 3/1\n",
     {"broken.mesh:5:", "\"2/2\"", "texture coordinate"}},
    {"ObjFaceBadNormal", MeshFamily::Obj, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1//1 2//1 3//1\n",
     {"broken.mesh:4:", "\"1//1\"", "normal"}},
    {"ObjFaceCornerWithLettersAfterIt", MeshFamily::Obj, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3x\n",
     {"broken.mesh:4:", "face corner \"3x\"", "not a vertex number"}},
    {"ObjFaceTexcoordWithLettersAfterIt", MeshFamily::Obj, "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/1z 3/1\n",
     {"broken.mesh:5:", "\"2/1z\"", "texture coordinate"}},
    {"ObjFaceWord", MeshFamily::Obj, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 three\n", {"broken.mesh:4:", "\"three\""}},
    {"ObjNormalTwoNumbers", MeshFamily::Obj, "vn 0 1\n", {"broken.mesh:1:", "a normal needs 3 numbers"}},
    {"ObjZeroByte", MeshFamily::Obj, std::string("v 0 0 0\nv 1\0 0 0\n", 17), {"broken.mesh:2:", "zero byte"}},
    // PLY
    {"PlyNotPly", MeshFamily::Ply, "plx\nformat ascii 1.0\n", {"broken.mesh:1:", "not a PLY file"}},
    {"PlyNoEndHeader", MeshFamily::Ply, "ply\nformat ascii 1.0\nelement vertex 0\n", {"no \"end_header\""}},
    {"PlyNoFormat", MeshFamily::Ply, "ply\nelement vertex 0\nend_header\n", {"no format line"}},
    {"PlyUnknownFormat", MeshFamily::Ply, "ply\nformat binary_middle_endian 1.0\n", {"broken.mesh:2:", "unknown format"}},
    {"PlyUnknownType", MeshFamily::Ply, "ply\nformat ascii 1.0\nelement vertex 1\nproperty float3 x\n",
     {"broken.mesh:4:", "unknown property type \"float3\""}},
    {"PlyFloatListCount", MeshFamily::Ply,
     "ply\nformat ascii 1.0\nelement face 1\nproperty list float int vertex_indices\n",
     {"broken.mesh:4:", "list count type \"float\""}},
    {"PlyPropertyBeforeElement", MeshFamily::Ply, "ply\nformat ascii 1.0\nproperty float x\n",
     {"broken.mesh:3:", "before any element"}},
    {"PlyBadElementCount", MeshFamily::Ply, "ply\nformat ascii 1.0\nelement vertex many\n",
     {"broken.mesh:3:", "a name and a count"}},
    {"PlyAsciiFloatOutOfRange", MeshFamily::Ply, std::string(kPlyStart) + kPlyFaces + "0 0 0\n1 0 0\n0 1e39 0\n3 0 1 2\n",
     {"broken.mesh:12:", "property \"y\"", "\"1e39\" is out of the float32 range"}},
    {"PlyBinaryDoubleBeyondFloat", MeshFamily::Ply,
     "ply\nformat binary_little_endian 1.0\nelement vertex 2\nproperty double x\nproperty double y\n"
     "property double z\nend_header\n" + Bytes(0.0) + Bytes(0.0) + Bytes(0.0) + Bytes(0.0) + Bytes(1e39) + Bytes(0.0),
     {"byte offset 150", "record 1", "property \"y\"", "1e+39 is out of the float32 range"}},
    {"PlyBinaryBigEndianDoubleBeyondFloat", MeshFamily::Ply,
     "ply\nformat binary_big_endian 1.0\nelement vertex 1\nproperty uchar flags\nproperty double z\n"
     "property list uchar int refs\nproperty double y\nproperty double x\nend_header\n\x07" + Bytes(-1e300, true) +
         "\x01" + Bytes(int32_t(5), true) + Bytes(0.0, true) + Bytes(0.0, true),
     {"byte offset 166", "record 0", "property \"z\"", "-1e+300 is out of the float32 range"}},
    {"PlyNoVertexElement", MeshFamily::Ply, "ply\nformat ascii 1.0\nelement point 0\nend_header\n",
     {"no vertex element"}},
    {"PlyNoZ", MeshFamily::Ply,
     "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nend_header\n0 0\n",
     {"broken.mesh:3:", "no scalar property \"z\""}},
    {"PlyFaceWithoutIndices", MeshFamily::Ply,
     std::string(kPlyStart) + "element face 1\nproperty int flags\nend_header\n", {"broken.mesh:7:", "vertex_indices"}},
    {"PlyAsciiBadValue", MeshFamily::Ply, std::string(kPlyStart) + kPlyFaces + "0 0 0\n1 0 0\n0 1 abc\n3 0 1 2\n",
     {"broken.mesh:12:", "record 2", "property \"z\"", "\"abc\""}},
    {"PlyAsciiValueOutOfRange", MeshFamily::Ply, std::string(kPlyStart) + kPlyFaces + "0 0 0\n1 0 0\n0 1 0\n300 0 1 2\n",
     {"broken.mesh:13:", "vertex_indices", "uint8 list length", "\"300\""}},
    {"PlyAsciiTruncated", MeshFamily::Ply, std::string(kPlyStart) + kPlyFaces + "0 0 0\n1 0 0\n0 1\n",
     {"record 2", "the end of the file"}},
    {"PlyAsciiCornerOutOfRange", MeshFamily::Ply, std::string(kPlyStart) + kPlyFaces + "0 0 0\n1 0 0\n0 1 0\n3 0 1 9\n",
     {"broken.mesh:13:", "face 0 corner 2 is vertex 9", "3 vertices"}},
    {"PlyAsciiCornerOutOfRangeAfterAFlag", MeshFamily::Ply,
     std::string(kPlyStart) + "element face 2\nproperty uchar flags\nproperty list uchar int vertex_indices\n"
     "end_header\n0 0 0\n1 0 0\n0 1 0\n1 3 0 1 2\n\n2 3 0 1 3\n",
     {"broken.mesh:16:", "face 1 corner 2 is vertex 3"}},
    {"PlyElementWithoutProperties", MeshFamily::Ply,
     std::string(kPlyStart) + "element marker 4000000000\nend_header\n", {"broken.mesh:7:", "no properties"}},
    {"PlyAsciiCountFarLargerThanTheText", MeshFamily::Ply,
     "ply\nformat ascii 1.0\nelement vertex 2000000000\nproperty double x\nproperty double y\nproperty double z\n"
     "end_header\n1 2 3\n",
     {"broken.mesh:9:", "record 1", "the end of the file"}},
    {"PlyAsciiTwoCorners", MeshFamily::Ply, std::string(kPlyStart) + kPlyFaces + "0 0 0\n1 0 0\n0 1 0\n2 0 1\n",
     {"broken.mesh:13:", "face 0 has 2 corners"}},
    {"PlyBinaryTruncatedVertices", MeshFamily::Ply,
     std::string(kBinaryStart) + "end_header\n" + BinaryVertices().substr(0, 30),
     {"byte offset 139", "ends inside element \"vertex\"", "3 records"}},
    {"PlyBinaryTruncatedFaces", MeshFamily::Ply,
     std::string(kBinaryStart) + kPlyFaces + BinaryVertices() + "\x03" + Bytes(int32_t(0)) + Bytes(int32_t(1)),
     {"byte offset 206", "ends inside element \"face\""}},
    {"PlyBinaryNegativeListLength", MeshFamily::Ply,
     std::string(kBinaryStart) + "element face 1\nproperty list char int vertex_indices\nend_header\n" +
         BinaryVertices() + "\xff",
     {"byte offset 204", "record 0", "negative length -1"}},
    {"PlyBinaryCornerOutOfRange", MeshFamily::Ply,
     std::string(kBinaryStart) + kPlyFaces + BinaryVertices() + "\x03" + Bytes(int32_t(0)) + Bytes(int32_t(7)) +
         Bytes(int32_t(1)),
     {"byte offset 205", "face 0 corner 1 is vertex 7"}},
    {"PlyBinaryCountLargerThanData", MeshFamily::Ply,
     "ply\nformat binary_big_endian 1.0\nelement vertex 400000000\nproperty double x\nproperty double y\n"
     "property double z\nend_header\n" + std::string(30, '\0'),
     {"ends inside element \"vertex\"", "400000000 records"}},
    {"PlyMoreVerticesThanAMeshHolds", MeshFamily::Ply,
     "ply\nformat binary_big_endian 1.0\nelement vertex 4000000000\nproperty double x\nproperty double y\n"
     "property double z\nend_header\n",
     {"broken.mesh:3:", "more vertices than a mesh can hold"}},
};

// Names each test after its case instead of its place in the table, so adding a case in the middle
// does not rename the others.
INSTANTIATE_TEST_SUITE_P(Files, MalformedFileTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MalformedCase>& info) { return info.param.Name; });

// One rule for a coordinate's text in every text format (PLY with float and
// with double properties): what one reads, all read to the same float; what
// one refuses, all refuse, naming it.
struct NumberCase {
    const char* Name;
    const char* Text;
    bool Read;
    float Value;           // when read (NaN: any NaN)
    const char* Fragment;  // when refused
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.Name; }

class NumberRuleTest : public ::testing::TestWithParam<NumberCase> {};

// Places one text as the x of the first vertex in each file, so Positions[0] is the value to
// check. Everything else in the files is valid, which leaves the number as the only ground for a
// refusal.
TEST_P(NumberRuleTest, IsTheSameInStlObjAndPly) {
    const NumberCase& c = GetParam();
    const std::string x = c.Text;
    const std::string double_start =
        "ply\nformat ascii 1.0\nelement vertex 3\nproperty double x\nproperty double y\nproperty double z\n";
    // PLY comes twice, with float and with double properties. 1e39 fits a double but not a float,
    // so the second form shows that the float32 limit holds whatever type the header declares.
    const std::pair<MeshFamily, std::string> files[] = {
        {MeshFamily::Stl, "solid a\nfacet normal 0 0 1\nouter loop\nvertex " + x +
                              " 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid a\n"},
        {MeshFamily::Obj, "v " + x + " 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"},
        {MeshFamily::Ply, std::string(kPlyStart) + kPlyFaces + x + " 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"},
        {MeshFamily::Ply, double_start + kPlyFaces + x + " 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"},  // float32 positions all the same
    };
    for (const auto& file : files) {
        MeshFile mesh;
        std::string error;
        const bool read = ReadMesh(file.second.data(), file.second.size(), file.first, "n.mesh", &mesh, &error, nullptr);
        // An ASSERT, because the lines below look at Positions[0] or at the message according to
        // the outcome; a wrong outcome ends the test at this file.
        ASSERT_EQ(read, c.Read) << file.second << error;
        if (!read) {
            // The message must quote the text as it stood in the file, not a parsed or rounded
            // form of it.
            EXPECT_NE(error.find("\"" + x + "\""), std::string::npos) << error;
            EXPECT_NE(error.find(c.Fragment), std::string::npos) << error;
        } else if (std::isnan(c.Value)) {
            EXPECT_TRUE(std::isnan(mesh.Positions[0])) << file.second;
        } else {
            EXPECT_EQ(mesh.Positions[0], c.Value) << file.second;
            // Zero and minus zero compare equal, so only the sign bit tells them apart: "-1e-50"
            // must give -0.0.
            EXPECT_EQ(std::signbit(mesh.Positions[0]), std::signbit(c.Value)) << file.second;
        }
        if (read) {  // and it writes back as the same value
            std::string out;
            // The output is read back as the family of the input, so writing with
            // MeshFormat::Unknown has to stay within that family.
            ASSERT_TRUE(WriteMesh(mesh, nullptr, MeshFormat::Unknown, &out, &error, nullptr)) << error;
            MeshFile back;
            ASSERT_TRUE(ReadMesh(out.data(), out.size(), file.first, "back.mesh", &back, &error, nullptr)) << error;
            EXPECT_EQ(std::isnan(back.Positions[0]), std::isnan(mesh.Positions[0]));
            // NaN equals nothing, itself included, so it passes here on its own and the line above
            // checks that it came back as NaN. Other values must return exactly, so the writer has
            // to give enough digits.
            EXPECT_TRUE(std::isnan(mesh.Positions[0]) || back.Positions[0] == mesh.Positions[0]) << out;
        }
    }
}

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Marks the edges of the rule. Too large is refused but too small is not: 1e39 passes the largest
// float, about 3.4028235e38, while 1e-50 lies below the smallest subnormal and reads as zero with
// its sign kept. Long runs of zeros with an exponent check that size is judged from digits and
// exponent together: "0e1959960" is zero despite its exponent. "0x10" is refused although C's
// strtof would take it.
const NumberCase kNumbers[] = {
    {"Plain", "1.5", true, 1.5f, ""},
    {"LeadingPlus", "+2", true, 2.0f, ""},
    {"NotANumber", "nan", true, kNan, ""},
    {"NotANumberUpperCase", "NaN", true, kNan, ""},
    {"Infinity", "inf", true, kInf, ""},
    {"MinusInfinityLongForm", "-Infinity", true, -kInf, ""},
    {"LargestFloat", "3.4028235e38", true, 3.4028235e38f, ""},
    {"TooSmallIsZero", "1e-50", true, 0.0f, ""},
    {"TooSmallNegativeIsMinusZero", "-1e-50", true, -0.0f, ""},
    {"ZeroWithAHugeExponent", "0e1959960", true, 0.0f, ""},
    {"SeventyCharacters", "0.000001250000000000000000000000000000000000000000000000000000000000000", true, 1.25e-6f, ""},
    {"TooSmallWithLeadingZerosAndAnExponent", "0.00000000000000000000000000000000000000000000000001e1", true, 0.0f, ""},
    {"TooSmallNegativeWithLeadingZerosAndAnExponent", "-0.0000000000000000000000000000000000000000000000000001e3", true,
     -0.0f, ""},
    {"BeyondFloatWithLeadingZerosAndAnExponent", "0.000000000000000000000000000001e70", false, 0, "out of the float32 range"},
    {"TooSmallWithoutAnExponent", "0.0000000000000000000000000000000000000000000000000000000000000125", true, 0.0f, ""},
    {"BeyondFloat", "1e39", false, 0, "out of the float32 range"},
    {"BeyondFloatNegative", "-3.5e38", false, 0, "out of the float32 range"},
    {"Word", "one", false, 0, ""},
    {"Hexadecimal", "0x10", false, 0, ""},
    {"TwoSigns", "+-1", false, 0, ""},
};

INSTANTIATE_TEST_SUITE_P(Numbers, NumberRuleTest, ::testing::ValuesIn(kNumbers),
                         [](const ::testing::TestParamInfo<NumberCase>& info) { return info.param.Name; });

// Each weld has just one bad index, so each message can come only from the check it is meant for.
// The name "w.obj" given at the read must reappear in the writer's message.
TEST(MalformedWeld, IndicesOutOfRangeAreRefused) {
    const MeshFile mesh = ReadOrFail("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", MeshFamily::Obj, "w.obj");
    // Output vertex 1 is to come from input vertex 3, but the mesh has only vertices 0 to 2. The
    // corners stay below the weld's two vertices, so they raise no error of their own.
    const int32_t source[2] = {0, 3};
    const float positions[6] = {0, 0, 0, 1, 0, 0};
    const int32_t corners[3] = {0, 1, 1};
    MeshWeld weld{2, source, positions, corners, nullptr};
    std::string out, error;
    EXPECT_FALSE(WriteMesh(mesh, &weld, MeshFormat::Unknown, &out, &error, nullptr));
    EXPECT_NE(error.find("w.obj: weld: output vertex 1 names input vertex 3 of 3"), std::string::npos) << error;
    const int32_t good_source[2] = {0, 1};
    // Corner 2 would be a valid vertex of the input mesh, which has three, but the weld has only
    // two. It is refused only if corners are checked against the weld's own count.
    const int32_t bad_corners[3] = {0, 1, 2};
    weld = MeshWeld{2, good_source, positions, bad_corners, nullptr};
    EXPECT_FALSE(WriteMesh(mesh, &weld, MeshFormat::Unknown, &out, &error, nullptr));
    EXPECT_NE(error.find("triangle 0 has corner 2 of 2 vertices"), std::string::npos) << error;
}

}  // namespace
