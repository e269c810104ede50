/*
 * Tests reading and writing of STL meshes, binary and ASCII, without touching the disk: a test
 * builds the bytes of a file in memory, reads them into a MeshFile, and checks its arrays and
 * warnings or writes it out again. A null weld writes the mesh as it was read. The editing tests
 * instead weld equal positions, change the weld, and pass a view of it to the writer, then read
 * the result back to see what changed. Many expected offsets and indices follow from the two
 * facets built by TwoFacets, so changing those facets means working out these numbers again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "format_fixtures.h"

namespace {

// The facets share the corner positions (1,0,0) and (0,1,0), but (0,0,0) belongs to facet 0 alone.
// Tests below depend on this: merging equal corners while reading would show up in the vertex
// count, and moving (0,0,0) must leave facet 1 as it was.
std::vector<StlFacet> TwoFacets() {
    // Normals that do not match the corners and odd attribute words: a writer
    // that recomputes or zeroes them changes the bytes.
    return {
        {{0.25f, -0.5f, 0.75f}, {0, 0, 0, 1, 0, 0, 0, 1, 0}, 0x7C1F},
        {{0, 0, 1}, {1, 0, 0, 1.5f, 1e-7f, -3e5f, 0, 1, 0}, 0x8001},
    };
}

TEST(BinaryStl, IdentityWriteGivesTheSameBytes) {
    // The header ends in two unprintable bytes, so a writer that cleans up the header text or puts
    // its own in its place fails the byte comparison.
    const std::string bytes = BinaryStl("exported by a CAD tool \x01\x02", TwoFacets());
    const MeshFile mesh = ReadOrFail(bytes, MeshFamily::Stl);
    EXPECT_EQ(mesh.Format, MeshFormat::StlBinary);
    EXPECT_EQ(WriteOrFail(mesh, nullptr), bytes);
}

TEST(BinaryStl, EveryCornerIsItsOwnVertexInFileOrder) {
    const MeshFile mesh = ReadOrFail(BinaryStl("", TwoFacets()), MeshFamily::Stl);
    ASSERT_EQ(mesh.VertexCount(), 6u);
    // Six vertices for two facets, although two of the corner positions occur twice: the reader
    // must not weld, and the index list just counts up.
    const std::vector<int32_t> soup = {0, 1, 2, 3, 4, 5};
    EXPECT_EQ(mesh.Triangles, soup);
    // Vertex 4 is the second corner of facet 1, (1.5, 1e-7, -3e5), and + 2 picks its z.
    EXPECT_EQ(mesh.Positions[3 * 4 + 2], -3e5f);
    EXPECT_EQ(mesh.TrianglePolygon, (std::vector<int32_t>{0, 1}));
}

TEST(BinaryStl, HeaderStartingWithSolidIsStillBinary) {
    // ASCII files begin with the word "solid", so a reader that looks at the first word alone
    // would take this one for text.
    const std::string bytes = BinaryStl("solid part exported as binary", TwoFacets());
    const MeshFile mesh = ReadOrFail(bytes, MeshFamily::Stl);
    EXPECT_EQ(mesh.Format, MeshFormat::StlBinary);
    EXPECT_EQ(mesh.TriangleCount(), 2u);
    EXPECT_EQ(WriteOrFail(mesh, nullptr), bytes);
}

TEST(BinaryStl, HeaderStartingWithSolidWithTrailingBytesIsBinary) {
    // The seven extra bytes make the size 191 rather than the 84 + 2 * 50 = 184 that the facet
    // count calls for, so a reader cannot settle on binary only when the size matches exactly.
    const std::string bytes = BinaryStl("solid x", TwoFacets()) + std::string(7, '\0');
    const MeshFile mesh = ReadOrFail(bytes, MeshFamily::Stl);
    EXPECT_EQ(mesh.Format, MeshFormat::StlBinary);
    EXPECT_EQ(mesh.TriangleCount(), 2u);
}

TEST(BinaryStl, TrailingBytesAreReadPastWithAWarning) {
    const std::string bytes = BinaryStl("h", TwoFacets()) + "garbage";
    const MeshFile mesh = ReadOrFail(bytes, MeshFamily::Stl, "tail.stl");
    EXPECT_EQ(mesh.TriangleCount(), 2u);
    ASSERT_EQ(mesh.Warnings.size(), 1u);
    // The offset is the end of the second facet: an 84 byte header and count, then 2 facets of 50
    // bytes, give 184. "garbage" is the 7 bytes.
    EXPECT_NE(mesh.Warnings[0].find("tail.stl: byte offset 184: 7 bytes after the last triangle"), std::string::npos)
        << mesh.Warnings[0];
}

TEST(BinaryStl, TwoBodiesBackToBackAreBothRead) {
    const std::vector<StlFacet> facets = TwoFacets();
    const std::string bytes = BinaryStl("first", {facets[0]}) + BinaryStl("second", facets);
    const MeshFile mesh = ReadOrFail(bytes, MeshFamily::Stl);
    EXPECT_EQ(mesh.TriangleCount(), 3u);
    // The first body has one triangle, which takes 9 floats. Index 12 is therefore x of the second
    // corner of the next facet, (1,0,0).
    EXPECT_EQ(mesh.Positions[9 + 3], 1.0f);  // the second body's first facet
    ASSERT_EQ(mesh.Warnings.size(), 1u);
    EXPECT_NE(mesh.Warnings[0].find("2 binary STL bodies"), std::string::npos) << mesh.Warnings[0];
}

// What follows a binary STL body: more whole bodies (an empty one is 84
// bytes: a header and a count of zero), or bytes to read past.
struct TrailCase {
    const char* Name;
    // A std::string rather than a C string, because the trails contain zero bytes that would end a
    // C string early.
    std::string Trail;
    // Total for the whole file, counting the two facets of the body in front of the trail.
    size_t Triangles;
    const char* Warning;
};

// GoogleTest calls this to show the parameter; without it, a failure would print the raw bytes of
// the struct.
void PrintTo(const TrailCase& c, std::ostream* os) { *os << c.Name; }

class BinaryStlTrailTest : public ::testing::TestWithParam<TrailCase> {};

TEST_P(BinaryStlTrailTest, IsReadAsBodiesOrReadPastWithAWarning) {
    const TrailCase& c = GetParam();
    const MeshFile mesh = ReadOrFail(BinaryStl("first", TwoFacets()) + c.Trail, MeshFamily::Stl, "trail.stl");
    EXPECT_EQ(mesh.TriangleCount(), c.Triangles);
    // One warning is expected in either case: further bodies that are read in full are reported
    // too, not only bytes that are skipped.
    ASSERT_EQ(mesh.Warnings.size(), 1u);
    EXPECT_NE(mesh.Warnings[0].find(c.Warning), std::string::npos) << mesh.Warnings[0];
}

// The trail counts as bodies only if it divides into whole ones with nothing left over. With one
// byte after an empty body, all 85 bytes are ignored, not just the last. A body that declares a
// facet it does not hold is likewise ignored as a whole, all 84 bytes.
const TrailCase kTrails[] = {
    {"EmptyBody", BinaryStl("empty", {}), 2, "trail.stl: holds 2 binary STL bodies"},
    {"OneFacetBody", BinaryStl("more", {TwoFacets()[1]}), 3, "holds 2 binary STL bodies"},
    {"TwoEmptyBodies", BinaryStl("a", {}) + BinaryStl("b", {}), 2, "holds 3 binary STL bodies"},
    {"OneByteShortOfAnEmptyBody", std::string(83, '\0'), 2, "byte offset 184: 83 bytes after the last triangle"},
    {"OneByteMoreThanAnEmptyBody", BinaryStl("x", {}) + "!", 2, "85 bytes after the last triangle were ignored"},
    {"BodyDeclaringMoreThanFollows", BinaryStl("x", {}, 1), 2, "84 bytes after the last triangle were ignored"},
};

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique,
// which is why the cases are named without spaces.
INSTANTIATE_TEST_SUITE_P(Trails, BinaryStlTrailTest, ::testing::ValuesIn(kTrails),
                         [](const ::testing::TestParamInfo<TrailCase>& info) { return info.param.Name; });

// A facet with one corner moved gets a normal computed from all three; the
// unit normal of (0,0,0), (1,0,0), (0,1,0) with corner c lifted to z = 1.
class BinaryStlMovedCornerTest : public ::testing::TestWithParam<int> {};

TEST_P(BinaryStlMovedCornerTest, GetsTheNormalOfItsThreeCorners) {
    const int moved = GetParam();
    // The stored normal is deliberately wrong for these corners, so a writer that kept it would
    // fail for each moved corner.
    const MeshFile mesh = ReadOrFail(BinaryStl("", {{{0.25f, 0.5f, 0.75f}, {0, 0, 0, 1, 0, 0, 0, 1, 0}, 0}}),
                                     MeshFamily::Stl);
    ExactWeld weld = WeldEqualPositions(mesh);
    // The three corners differ, so none are merged and the weld's vertex number is the corner
    // number. The + 2 selects z.
    weld.Positions[3 * size_t(moved) + 2] = 1.0f;
    const MeshWeld view = weld.View();
    const MeshFile back = ReadOrFail(WriteOrFail(mesh, &view), MeshFamily::Stl);
    float expected[3];
    const float* p = weld.Positions.data();
    const double u[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]};
    const double v[3] = {p[6] - p[0], p[7] - p[1], p[8] - p[2]};
    // Cross product of the two edges leaving corner 0. Lifting corner 0 gives u = (1,0,-1) and v =
    // (0,1,-1), so n = (1,1,1) and each axis is about 0.577. Lifting corner 1 gives n = (-1,0,1),
    // and corner 2 gives (0,-1,1).
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int i = 0; i < 3; ++i) {
        expected[i] = float(n[i] / length);
        EXPECT_NEAR(back.Stl.Normals[size_t(i)], expected[i], 1e-6) << "axis " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Corners, BinaryStlMovedCornerTest, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Corner" + std::to_string(info.param);
                         });

TEST(BinaryStl, MovedFacetsGetNewNormalsAndDroppedOnesGo) {
    std::vector<StlFacet> facets = TwoFacets();
    // Its first two corners coincide, so it has no area and no normal could be computed for it. It
    // also uses (0,0,0), the vertex moved below.
    facets.push_back({{9, 9, 9}, {0, 0, 0, 0, 0, 0, 1, 1, 1}, 5});  // degenerate after nothing
    const MeshFile mesh = ReadOrFail(BinaryStl("", facets), MeshFamily::Stl);
    ExactWeld weld = WeldEqualPositions(mesh);
    // Move the first vertex (shared by facets 0 and 2) down by one in z.
    weld.Positions[2] = -1.0f;
    // Drops facet 2, which leaves facets 0 and 1 to be written.
    weld.Keep[2] = 0;
    const MeshWeld view = weld.View(true);
    const MeshFile back = ReadOrFail(WriteOrFail(mesh, &view), MeshFamily::Stl);
    ASSERT_EQ(back.TriangleCount(), 2u);
    EXPECT_EQ(back.Positions[2], -1.0f);
    // Facet 0 moved: its normal is computed; facet 1 did not: kept as read.
    const float n0[3] = {back.Stl.Normals[0], back.Stl.Normals[1], back.Stl.Normals[2]};
    // The edges from corner 0 are (1,0,1) and (0,1,1). Their cross product is (-1,-1,1), of length
    // sqrt(3), hence 1/sqrt(3) with these signs.
    const float third = 0.577350269f;  // corners (0,0,-1), (1,0,0), (0,1,0)
    EXPECT_NEAR(n0[0], -third, 1e-6);
    EXPECT_NEAR(n0[1], -third, 1e-6);
    EXPECT_NEAR(n0[2], third, 1e-6);
    // Comparing through to the end also shows that no third normal was left behind by the dropped
    // facet.
    EXPECT_EQ(std::vector<float>(back.Stl.Normals.begin() + 3, back.Stl.Normals.end()),
              (std::vector<float>{0, 0, 1}));
    // The attribute word of facet 0 stays even though its normal was computed anew, and the word 5
    // goes with facet 2.
    EXPECT_EQ(back.Stl.Attributes, (std::vector<uint16_t>{0x7C1F, 0x8001}));
}

// Mixes what the reader has to accept: a byte order mark, upper, lower and mixed case keywords,
// CRLF and LF line ends, a whole facet on one line, signed exponents, and a facet with four
// corners.
const char kAsciiTwoSolids[] =
    "\xEF\xBB\xBF"
    "SOLID First Part\r\n"
    "  FACET NORMAL 0 0 1\r\n"
    "    OUTER LOOP\r\n"
    "      VERTEX 0 0 0\r\n"
    "      VERTEX 1 0 0\r\n"
    "      VERTEX 0 1 0\r\n"
    "    ENDLOOP\r\n"
    "  ENDFACET\r\n"
    "ENDSOLID First Part\r\n"
    "solid second\n"
    "facet normal 0 0 -1 outer loop vertex 0.1 0.2 0.3 vertex 1e-3 -2.5E+2 7 vertex 3 3 3 endloop endfacet\n"
    "  Facet Normal 0 0 1\n"
    "    Outer Loop\n"
    "      Vertex 0 0 0\n"
    "      Vertex 2 0 0\n"
    "      Vertex 2 2 0\n"
    "      Vertex 0 2 0\n"
    "    EndLoop\n"
    "  EndFacet\n"
    "endsolid second\n";

TEST(AsciiStl, AnyCaseByteOrderMarkAndSeveralSolids) {
    const MeshFile mesh = ReadOrFail(kAsciiTwoSolids, MeshFamily::Stl);
    EXPECT_EQ(mesh.Format, MeshFormat::StlAscii);
    ASSERT_EQ(mesh.Stl.Solids.size(), 2u);
    EXPECT_EQ(mesh.Stl.Solids[0].Name, "First Part");
    EXPECT_EQ(mesh.Stl.Solids[1].Name, "second");
    EXPECT_EQ(mesh.Stl.Solids[1].FirstTriangle, 1u);
    // The square facet became two triangles, each with its own corners.
    EXPECT_EQ(mesh.TriangleCount(), 4u);
    // No corners are shared, not even between the two halves of the square: 4 triangles * 3 = 12.
    EXPECT_EQ(mesh.VertexCount(), 12u);
    EXPECT_EQ(mesh.PolygonCount, 3u);
    EXPECT_EQ(mesh.PolygonsSplit, 1u);
    // Triangles 2 and 3 both point to polygon 2, the square, so its halves can still be recognised
    // as one facet.
    EXPECT_EQ(mesh.TrianglePolygon, (std::vector<int32_t>{0, 1, 2, 2}));
    // Vertex 4 is the second corner of the one-line facet, and its y was written as -2.5E+2.
    EXPECT_EQ(mesh.Positions[3 * 4 + 1], -250.0f);
    EXPECT_TRUE(mesh.Warnings.empty());
}

// A facet of four corners that crosses itself (a bowtie) is still two
// triangles, and one warning names the first such facet and its line.
TEST(AsciiStl, TheFirstFacetThatCrossesItselfIsNamed) {
    const auto facet = [](const char* corners) {
        return std::string("facet normal 0 0 1\nouter loop\n") + corners + "endloop\nendfacet\n";
    };
    const char* square = "vertex 0 0 0\nvertex 1 0 0\nvertex 1 1 0\nvertex 0 1 0\n";
    // The edge from (0,0) to (2,2) crosses the edge from (2,0) to (0,2) at (1,1).
    const char* bowtie = "vertex 0 0 0\nvertex 2 2 0\nvertex 2 0 0\nvertex 0 2 0\n";
    const std::string text = "solid a\n" + facet(square) + facet(bowtie) + facet(square) + facet(bowtie) + "endsolid a\n";
    const MeshFile mesh = ReadOrFail(text, MeshFamily::Stl, "crossing.stl");
    EXPECT_EQ(mesh.TriangleCount(), 8u);
    ASSERT_EQ(mesh.Warnings.size(), 1u);
    EXPECT_EQ(mesh.Warnings[0], "crossing.stl:10: facet 2 crosses itself (and 1 more facet does): its triangles may "
                                "overlap or leave its outline");
    const MeshFile plain = ReadOrFail("solid a\n" + facet(square) + facet(square) + "endsolid a\n", MeshFamily::Stl);
    EXPECT_TRUE(plain.Warnings.empty());
}

TEST(AsciiStl, WritesBackTheSameSolidsAndNumbers) {
    const MeshFile mesh = ReadOrFail(kAsciiTwoSolids, MeshFamily::Stl);
    const std::string text = WriteOrFail(mesh, nullptr);
    const MeshFile back = ReadOrFail(text, MeshFamily::Stl);
    EXPECT_EQ(back.Format, MeshFormat::StlAscii);
    // Exact equality, not a tolerance: the text must carry enough digits to give back the same
    // floats.
    EXPECT_EQ(back.Positions, mesh.Positions);
    EXPECT_EQ(back.Stl.Normals, mesh.Stl.Normals);
    ASSERT_EQ(back.Stl.Solids.size(), 2u);
    EXPECT_EQ(back.Stl.Solids[0].Name, "First Part");
    EXPECT_EQ(back.Stl.Solids[1].TriangleCount, 3u);
    // The keyword comes out in lower case with no byte order mark before it, while the name keeps
    // its capitals and its space.
    EXPECT_EQ(Lines(text)[0], "solid First Part");
}

TEST(AsciiStl, FloatsThatNeedNineDigitsSurvive) {
    const float hard[3] = {0.1f, 16777217.0f, 1.17549435e-38f};
    std::string text = "solid s\nfacet normal 0 0 0\nouter loop\n";
    // Each line rotates the three values by one, so each value appears once on each axis, negated
    // when it is in z.
    for (int c = 0; c < 3; ++c) {
        char line[128];
        (void)std::snprintf(line, sizeof line, "vertex %.9g %.9g %.9g\n", double(hard[c]), double(hard[(c + 1) % 3]),
                      double(-hard[(c + 2) % 3]));
        text += line;
    }
    text += "endloop\nendfacet\nendsolid s\n";
    const MeshFile mesh = ReadOrFail(text, MeshFamily::Stl);
    const MeshFile back = ReadOrFail(WriteOrFail(mesh, nullptr), MeshFamily::Stl);
    // Compares bits, so even a changed sign of zero would count. 36 bytes are 3 vertices of 3
    // floats.
    EXPECT_EQ(0, std::memcmp(back.Positions.data(), mesh.Positions.data(), 36));
    // The comparison above only shows that two reads agree; this one ties the first read to the
    // intended value.
    EXPECT_EQ(mesh.Positions[0], 0.1f);
}

TEST(AsciiStl, NumbersTooSmallForAFloatReadAsZero) {
    const MeshFile mesh =
        ReadOrFail("solid a\nfacet normal 0 0 1\nouter loop\nvertex 1e-50 -0.00001E-60 1.4e-45\nvertex 1 0 0\nvertex 0 1 0\n"
                   "endloop\nendfacet\nendsolid\n",
                   MeshFamily::Stl);
    ASSERT_EQ(mesh.VertexCount(), 3u);
    EXPECT_EQ(mesh.Positions[0], 0.0f);
    EXPECT_EQ(mesh.Positions[1], 0.0f);
    // -0.0f equals 0.0f, so the comparison before this cannot tell whether the minus sign was
    // kept.
    EXPECT_TRUE(std::signbit(mesh.Positions[1]));
    EXPECT_EQ(mesh.Positions[2], 1.4e-45f);  // the smallest subnormal stays
}

TEST(AsciiStl, MissingEndsolidIsAWarning) {
    const MeshFile mesh =
        ReadOrFail("solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\n"
                   "endfacet\n",
                   MeshFamily::Stl, "open.stl");
    EXPECT_EQ(mesh.TriangleCount(), 1u);
    ASSERT_EQ(mesh.Warnings.size(), 1u);
    EXPECT_NE(mesh.Warnings[0].find("open.stl:9: the file ends without \"endsolid\""), std::string::npos)
        << mesh.Warnings[0];
}

TEST(StlOutput, BinaryAndAsciiConvertIntoEachOther) {
    const std::string bytes = BinaryStl("solid-looking header", TwoFacets());
    const MeshFile binary = ReadOrFail(bytes, MeshFamily::Stl);
    const MeshFile ascii = ReadOrFail(WriteOrFail(binary, nullptr, MeshFormat::StlAscii), MeshFamily::Stl);
    EXPECT_EQ(ascii.Format, MeshFormat::StlAscii);
    // ASCII STL has no place for the binary header or the attribute words, so the round trip is
    // judged by positions and normals rather than by bytes.
    EXPECT_EQ(ascii.Positions, binary.Positions);
    EXPECT_EQ(ascii.Stl.Normals, binary.Stl.Normals);
    const MeshFile again = ReadOrFail(WriteOrFail(ascii, nullptr, MeshFormat::StlBinary), MeshFamily::Stl);
    EXPECT_EQ(again.Format, MeshFormat::StlBinary);
    EXPECT_EQ(again.Positions, binary.Positions);
}

TEST(StlOutput, FromAnotherFormatIsBinaryWithComputedNormals) {
    const MeshFile obj = ReadOrFail("v 0 0 0\nv 2 0 0\nv 0 2 0\nf 1 2 3\n", MeshFamily::Obj);
    const std::string bytes = WriteOrFail(obj, nullptr, MeshFormat::StlBinary);
    ASSERT_EQ(bytes.size(), 84u + 50u);
    // The writer makes up this header itself, and it must not begin with the word that marks ASCII
    // files.
    EXPECT_NE(bytes.compare(0, 5, "solid"), 0);
    const MeshFile stl = ReadOrFail(bytes, MeshFamily::Stl);
    // The edges (2,0,0) and (0,2,0) have the cross product (0,0,4), which scales to exactly
    // (0,0,1).
    EXPECT_EQ(stl.Stl.Normals, (std::vector<float>{0, 0, 1}));
}

TEST(MeshProgress, ReportsGrowingCountsEndingAtTheTotal) {
    // 60000 facets make 84 + 60000 * 50 = 3000084 bytes, enough that the reader has to report more
    // than once.
    std::vector<StlFacet> facets(60000, TwoFacets()[1]);
    const std::string bytes = BinaryStl("", facets);
    std::vector<std::pair<uint64_t, uint64_t>> reports;
    // The callback gets its state only through the void pointer, so the cast must name exactly the
    // type of the vector whose address is passed below.
    MeshProgress progress{[](void* context, uint64_t done, uint64_t total) {
                              static_cast<std::vector<std::pair<uint64_t, uint64_t>>*>(context)->emplace_back(done,
                                                                                                              total);
                          },
                          &reports};
    MeshFile mesh;
    std::string error;
    ASSERT_TRUE(ReadMesh(bytes.data(), bytes.size(), MeshFamily::Stl, "big.stl", &mesh, &error, &progress)) << error;
    ASSERT_GE(reports.size(), 2u);
    for (size_t i = 1; i < reports.size(); ++i) {
        // Equal neighbours are allowed; the count just must not go backwards.
        EXPECT_LE(reports[i - 1].first, reports[i].first);
    }
    EXPECT_EQ(reports.back(), std::make_pair(uint64_t(bytes.size()), uint64_t(bytes.size())));
    // Without this, the last report of the read could pass for one made by the write.
    reports.clear();
    std::string out;
    ASSERT_TRUE(WriteMesh(mesh, nullptr, MeshFormat::Unknown, &out, &error, &progress)) << error;
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), std::make_pair(uint64_t(out.size()), uint64_t(out.size())));
}

}  // namespace
