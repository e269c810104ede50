/*
 * Checks that OBJ text survives being read into a MeshFile and written again, whether unchanged,
 * with vertices merged or converted to or from another format. The usual path is ReadOrFail, then
 * optionally WeldEqualPositions, whose View is handed to WriteOrFail, and then a comparison of the
 * text's lines or of a second read. OBJ text numbers vertices from 1, while Triangles,
 * SourceVertex and LooseCorners count from 0, so expected values in the two forms differ by one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "format_fixtures.h"

namespace {

// The lines of text that are neither vertices nor faces, in order.
std::vector<std::string> OtherLines(const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& line : Lines(text)) {
        // The blank in "v " and "f " matters: "vt", "vn" and "vp" lines do not match and so stay
        // in the result. An empty line is shorter than the prefix, compares unequal and is kept
        // too, which lets the tests check blank lines.
        if (line.compare(0, 2, "v ") != 0 && line.compare(0, 2, "f ") != 0) {
            out.push_back(line);
        }
    }
    return out;
}

// Matches plain characters, not whole keywords. Callers pass "v " with its blank to leave out "vt"
// and "vn", and "l" without one so that a bare "l" line is found as well.
std::vector<std::string> LinesStartingWith(const std::string& text, const char* prefix) {
    std::vector<std::string> out;
    for (const std::string& line : Lines(text)) {
        if (line.compare(0, std::strlen(prefix), prefix) == 0) {
            out.push_back(line);
        }
    }
    return out;
}

TEST(Obj, IdentityWriteKeepsEveryLineAndSplitsPolygonsInPlace) {
    const std::string bytes = FixtureBytes("attributes.obj");
    const MeshFile mesh = ReadOrFail(bytes, MeshFamily::Obj, "attributes.obj");
    EXPECT_EQ(mesh.VertexCount(), 8u);
    EXPECT_EQ(mesh.TriangleCount(), 4u);
    EXPECT_EQ(mesh.PolygonsSplit, 2u);
    EXPECT_EQ(mesh.Warnings, std::vector<std::string>{});
    // The corners of "l 5 6", counted from 0. They are held apart from Triangles because a line
    // statement belongs to no face.
    EXPECT_EQ(mesh.LooseCorners, (std::vector<int32_t>{4, 5}));

    const std::string text = WriteOrFail(mesh, nullptr);
    EXPECT_EQ(OtherLines(text), OtherLines(bytes));
    // The quad 1 2 3 4 becomes 1 2 3 and 1 3 4 where its "f" line stood, so both halves stay under
    // the same object, group and material. Each corner takes its texture and normal numbers along,
    // and the three extra numbers on the "v" lines must come through as well.
    const std::vector<std::string> expected = {
        "# two quads sharing an edge, written as two objects with their own corners",
        "mtllib parts.mtl",
        "o left",
        "v 0 0 0 1 0 0",
        "v 1 0 0 0 1 0",
        "v 1 1 0 0 0 1",
        "v 0 1 0 0.5 0.5 0.5",
        "vt 0 0",
        "vt 1 0",
        "vt 1 1",
        "vt 0 1",
        "vn 0 0 1",
        "g left_faces",
        "usemtl red",
        "s 1",
        "f 1/1/1 2/2/1 3/3/1",
        "f 1/1/1 3/3/1 4/4/1",
        "",
        "o right",
        "v 1 0 0 0 1 0",
        "v 2 0 0 1 1 0",
        "v 2 1 0 0 1 1",
        "v 1 1 0 0 0 1",
        "g right_faces",
        "usemtl blue",
        "s off",
        "f 5/1/1 6/2/1 7/3/1",
        "f 5/1/1 7/3/1 8/4/1",
        "l 5 6",
    };
    EXPECT_EQ(Lines(text), expected);
    // And it reads back to the same mesh.
    const MeshFile back = ReadOrFail(text, MeshFamily::Obj);
    // The text comparison shows what was written; this shows that the reader finds the same mesh
    // in it, now from triangles instead of quads.
    EXPECT_EQ(back.Positions, mesh.Positions);
    EXPECT_EQ(back.Triangles, mesh.Triangles);
    EXPECT_EQ(back.Obj.CornerTexcoord, mesh.Obj.CornerTexcoord);
}

TEST(Obj, WeldRenumbersOnlyPositions) {
    const MeshFile mesh = ReadOrFail(FixtureBytes("attributes.obj"), MeshFamily::Obj);
    const ExactWeld weld = WeldEqualPositions(mesh);
    // SourceVertex gives the old index for each new vertex. Old 4 and 7 are missing because they
    // repeat 1 and 2, so old 5 moves to new 4: OBJ vertex 6 is written as 5.
    ASSERT_EQ(weld.SourceVertex, (std::vector<int32_t>{0, 1, 2, 3, 5, 6}));
    const MeshWeld view = weld.View();
    const std::string text = WriteOrFail(mesh, &view);
    EXPECT_EQ(LinesStartingWith(text, "v "),
              (std::vector<std::string>{"v 0 0 0 1 0 0", "v 1 0 0 0 1 0", "v 1 1 0 0 0 1", "v 0 1 0 0.5 0.5 0.5",
                                        "v 2 0 0 1 1 0", "v 2 1 0 0 1 1"}));
    // The right quad's corners 5 and 8 are now 2 and 3; texture coordinates
    // and normals stay.
    EXPECT_EQ(LinesStartingWith(text, "f "),
              (std::vector<std::string>{"f 1/1/1 2/2/1 3/3/1", "f 1/1/1 3/3/1 4/4/1", "f 2/1/1 5/2/1 6/3/1",
                                        "f 2/1/1 6/3/1 3/4/1"}));
    // The "l" line follows its vertices as the faces do.
    std::vector<std::string> others = OtherLines(FixtureBytes("attributes.obj"));
    // Makes sure that the line replaced next really is the "l" statement. Its 5 merged into 2 and
    // its 6 moved up to 5, hence "l 2 5".
    ASSERT_EQ(others.back(), "l 5 6");
    others.back() = "l 2 5";
    EXPECT_EQ(OtherLines(text), others);
    // The second object's vertex lines now hold only the survivors.
    const std::vector<std::string> lines = Lines(text);
    // Vertex 5 was the first one under "o right" and has merged away, so the line right after the
    // object name must be the old vertex 6.
    const auto right = std::find(lines.begin(), lines.end(), "o right");
    ASSERT_NE(right, lines.end());
    EXPECT_EQ(*(right + 1), "v 2 0 0 1 1 0");
}

// Vertices 4 and 5 repeat 1 and 2, vertex 8 repeats 7 and is in no face:
// a weld of equal positions keeps 1, 2, 3, 6, 7 as 1 to 5.
const char kLinesAndPoints[] =
    "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 0\nv 1 0 0\n"
    "f 1 2 3\nf 4 5 3\n"
    "v 5 5 5\nv 6 6 6\nv 6 6 6\n"
    "vt 0 0\nvt 1 1\n"
    "l 6/1 7/2  # an edge\n"
    "l 4 1\n"
    "p -1\n"
    "l\n";

TEST(Obj, LineAndPointStatementsAreRenumberedLikeFaces) {
    const MeshFile mesh = ReadOrFail(kLinesAndPoints, MeshFamily::Obj);
    EXPECT_EQ(mesh.Warnings, std::vector<std::string>{});
    // "l 6/1 7/2" gives 5 and 6, "l 4 1" gives 3 and 0, and "p -1" counts back from the eight
    // vertices read so far to index 7. The bare "l" adds nothing.
    ASSERT_EQ(mesh.LooseCorners, (std::vector<int32_t>{5, 6, 3, 0, 7}));
    // A merge given MergeCorners renumbers them with the triangles.
    std::vector<int32_t> expected = mesh.Triangles;
    // Five loose corners do not fill whole triangles, so the last one is repeated: 5 6 3, then 0 7
    // 7.
    expected.insert(expected.end(), {5, 6, 3, 0, 7, 7});
    EXPECT_EQ(MergeCorners(mesh), expected);

    const ExactWeld weld = WeldEqualPositions(mesh);
    // The survivors 0, 1, 2, 5, 6 are now 0 to 4. So 5 becomes 3, 6 becomes 4, 3 joins 0, and 7
    // joins 6 and becomes 4.
    ASSERT_EQ(weld.Loose, (std::vector<int32_t>{3, 4, 0, 0, 4}));
    // The second argument passes the weld's loose numbers on to the writer. This input needs them,
    // since vertex 8 has merged away and no face shows its new number.
    const MeshWeld view = weld.View(false, true);
    const std::string text = WriteOrFail(mesh, &view);
    // A line whose corners became one vertex stays, naming it twice.
    EXPECT_EQ(LinesStartingWith(text, "l"), (std::vector<std::string>{"l 4/1 5/2  # an edge", "l 1 1", "l"}));
    EXPECT_EQ(LinesStartingWith(text, "p"), (std::vector<std::string>{"p 5"}));
    const MeshFile back = ReadOrFail(text, MeshFamily::Obj);
    ASSERT_EQ(back.VertexCount(), 5u);
    // Numbers differ before and after the weld, so the corners are compared by place: the three
    // floats of each must be equal.
    for (size_t c = 0; c < mesh.LooseCorners.size(); ++c) {
        EXPECT_TRUE(std::equal(&back.Positions[3 * size_t(back.LooseCorners[c])],
                               &back.Positions[3 * size_t(back.LooseCorners[c])] + 3,
                               &mesh.Positions[3 * size_t(mesh.LooseCorners[c])]))
            << "loose corner " << c;
    }
    // The identity writes the same numbers (relative ones made absolute).
    EXPECT_EQ(LinesStartingWith(WriteOrFail(mesh, nullptr), "p"), (std::vector<std::string>{"p 8"}));
}

TEST(Obj, LooseCornersWorkedOutFromTheWeldWhereTheyCanBe) {
    MeshFile mesh = ReadOrFail(kLinesAndPoints, MeshFamily::Obj);
    const ExactWeld weld = WeldEqualPositions(mesh);
    const MeshWeld view = weld.View();
    // Vertex 8 joined vertex 7 and is in no face: nothing says where it went.
    std::string out, error;
    // WriteMesh is called directly because a refusal with a message is the expected result here.
    // The message counts from 0, so its vertex 7 is vertex 8 in the text.
    EXPECT_FALSE(WriteMesh(mesh, &view, MeshFormat::Unknown, &out, &error, nullptr));
    EXPECT_NE(error.find("weld: vertex 7 of a line or point statement"), std::string::npos) << error;
    // Without that statement every corner is a survivor or a face corner.
    mesh = ReadOrFail(std::string(kLinesAndPoints).replace(std::string(kLinesAndPoints).find("p -1"), 4, "p -2"),
                      MeshFamily::Obj);
    // "p -2" names index 6, which survives. The merged index 3 is a corner of the second face, so
    // its new number can be read from the triangles, and the view without loose numbers must give
    // the same text as the one with them.
    const ExactWeld weld2 = WeldEqualPositions(mesh);
    const MeshWeld derived = weld2.View();
    const MeshWeld given = weld2.View(false, true);
    EXPECT_EQ(WriteOrFail(mesh, &derived), WriteOrFail(mesh, &given));
    // Given numbers out of range are refused.
    std::vector<int32_t> bad = weld2.Loose;
    // Five vertices survive, so valid numbers run from 0 to 4 and 5 is the first one out of range.
    bad[2] = 5;
    MeshWeld wrong = given;
    // The view takes a plain pointer, so the vector must stay alive and unchanged until WriteMesh
    // has returned.
    wrong.LooseCorners = bad.data();
    EXPECT_FALSE(WriteMesh(mesh, &wrong, MeshFormat::Unknown, &out, &error, nullptr));
    EXPECT_NE(error.find("line or point corner 2 is vertex 5 of 5"), std::string::npos) << error;
}

// Each way of writing a corner comes back as it was written.
struct CornerForm {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* Name;
    // The whole "f" line without its line end. It is both the input and the expected output, so it
    // must be a triangle, written with single blanks and absolute numbers.
    const char* Face;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CornerForm. Failures then show the name instead of raw bytes.
void PrintTo(const CornerForm& c, std::ostream* os) { *os << c.Name; }

class ObjCornerFormTest : public ::testing::TestWithParam<CornerForm> {};

TEST_P(ObjCornerFormTest, IsWrittenBackWithItsNumbers) {
    const std::string face = GetParam().Face;
    const MeshFile mesh =
        ReadOrFail("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvn 0 0 1\nvn 0 0 -1\n" + face + "\n", MeshFamily::Obj);
    // The three positions differ, so nothing merges and the numbers must stay, yet the text still
    // goes through the writing path for a weld.
    const ExactWeld weld = WeldEqualPositions(mesh);
    const MeshWeld view = weld.View();
    EXPECT_EQ(LinesStartingWith(WriteOrFail(mesh, &view), "f "), std::vector<std::string>{face});
}

// Texture and normal numbers differ from the vertex number in several corners, such as 1/2/1 and
// 3/2/2, so that a mix-up between the three would show.
const CornerForm kCornerForms[] = {
    {"VertexOnly", "f 1 2 3"},
    {"WithTexture", "f 1/1 2/2 3/1"},
    {"WithNormalOnly", "f 1//2 2//1 3//2"},
    {"WithBoth", "f 1/2/1 2/1/2 3/2/2"},
};

INSTANTIATE_TEST_SUITE_P(Forms, ObjCornerFormTest, ::testing::ValuesIn(kCornerForms),
                         [](const ::testing::TestParamInfo<CornerForm>& info) { return info.param.Name; });

TEST(Obj, DropsTrianglesThatAreNotKept) {
    const MeshFile mesh = ReadOrFail(FixtureBytes("attributes.obj"), MeshFamily::Obj);
    ExactWeld weld = WeldEqualPositions(mesh);
    // Keep has one entry per triangle, and 0 drops it. It must be set before the view is taken,
    // and View(true) asks for it to be applied: three of the four triangles remain.
    weld.Keep[1] = 0;
    const MeshWeld view = weld.View(true);
    EXPECT_EQ(LinesStartingWith(WriteOrFail(mesh, &view), "f ").size(), 3u);
}

TEST(Obj, ConcaveSixtySixGonBecomesSixtyFourTriangles) {
    std::string text;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < 66; ++i) {
        // Radii alternate between 10 and 4, which makes a star with 33 dents. A plain fan from one
        // corner would run across them.
        const double r = i % 2 == 0 ? 10.0 : 4.0;
        text += "v " + std::to_string(r * std::cos(2 * pi * i / 66)) + " " + std::to_string(r * std::sin(2 * pi * i / 66)) +
                " 0\n";
    }
    text += "f";
    for (int i = 1; i <= 66; ++i) {
        text += " " + std::to_string(i);
    }
    text += "\n";
    const MeshFile mesh = ReadOrFail(text, MeshFamily::Obj);
    EXPECT_EQ(mesh.PolygonCount, 1u);
    // A simple polygon of n corners splits into n - 2 triangles, here 66 - 2 = 64.
    ASSERT_EQ(mesh.TriangleCount(), 64u);
    double area = 0;
    for (size_t t = 0; t < 64; ++t) {
        area += TriangleArea(&mesh.Positions[3 * size_t(mesh.Triangles[3 * t])],
                             &mesh.Positions[3 * size_t(mesh.Triangles[3 * t + 1])],
                             &mesh.Positions[3 * size_t(mesh.Triangles[3 * t + 2])]);
    }
    // The count alone would also accept a fan that runs outside the outline. The summed area
    // matches the polygon's when the triangles fill exactly its inside. Positions can stand for
    // the outline because the face lists the vertices in file order.
    EXPECT_NEAR(area, PolygonArea(mesh.Positions), 1e-6 * area);
    EXPECT_EQ(LinesStartingWith(WriteOrFail(mesh, nullptr), "f ").size(), 64u);
}

TEST(Obj, KeepsWindowsLineEndsAndNumbersThatNeedNineDigits) {
    // 0.1 has no exact float32, 16777216 is 2 to the 24th and must not turn into an exponent form,
    // and the third number is the smallest normal float32, negated.
    const std::string text = "v 0.1 16777216 -1.17549435e-38\r\nv 1 0 0\r\nv 0 1 0\r\nf 1 2 3\r\n";
    const MeshFile mesh = ReadOrFail(text, MeshFamily::Obj);
    EXPECT_EQ(mesh.Positions[0], 0.1f);
    EXPECT_EQ(mesh.Positions[2], -1.17549435e-38f);
    const std::string out = WriteOrFail(mesh, nullptr);
    EXPECT_NE(out.find("f 1 2 3\r\n"), std::string::npos) << out;
    // Searching backwards from position 0 can only match at the start, so this tests how the text
    // begins.
    EXPECT_EQ(out.rfind("v 0.1 16777216 -1.1754944e-38\r\n", 0), 0u) << out;  // shortest, where exact
    EXPECT_EQ(ReadOrFail(out, MeshFamily::Obj).Positions, mesh.Positions);
}

TEST(Obj, NumbersReadBackThroughTinyobjloaderEvenWhereTheShortestTextWouldNot) {
    // tinyobjloader reads "4.1344e+11" one step away from 4.1344e+11f.
    const float hard[3] = {4.1344e+11f, -5.4144e+11f, 2.35e+09f};
    // One facet: its normal, three corners and an attribute of 0. The hard numbers are x, y and z
    // of the first corner, so they end up in the first three positions.
    const MeshFile stl = ReadOrFail(BinaryStl("", {{{0, 0, 1}, {hard[0], hard[1], hard[2], 1, 0, 0, 0, 1, 0}, 0}}),
                                    MeshFamily::Stl);
    const MeshFile obj = ReadOrFail(WriteOrFail(stl, nullptr, MeshFormat::Obj), MeshFamily::Obj);
    EXPECT_EQ(std::vector<float>(obj.Positions.begin(), obj.Positions.begin() + 3),
              std::vector<float>(hard, hard + 3));
}

// A byte-order mark before the first line, as some editors save: every
// vertex is read (none taken for an unknown statement, which would shift the
// faces by one), and the mark is written back before the first line.
TEST(Obj, ByteOrderMarkIsNoPartOfTheFirstLine) {
    for (const char* line_end : {"\n", "\r\n"}) {
        std::string body;
        for (const char* line : {"v 0 0 0", "v 2 0 0", "v 0 3 0", "v 2 3 0", "f 1 2 4 3"}) {
            body += line;
            body += line_end;
        }
        const std::string text = "\xEF\xBB\xBF" + body;
        // With Unknown the reader has to work out the format itself, and the mark must not hinder
        // it.
        for (const MeshFamily family : {MeshFamily::Obj, MeshFamily::Unknown}) {
            const MeshFile mesh = ReadOrFail(text, family, "marked.obj");
            EXPECT_EQ(mesh.Format, MeshFormat::Obj);
            EXPECT_EQ(mesh.Positions, (std::vector<float>{0, 0, 0, 2, 0, 0, 0, 3, 0, 2, 3, 0}));
            EXPECT_EQ(mesh.Positions, ReadOrFail(body, MeshFamily::Obj).Positions);
            EXPECT_EQ(mesh.Triangles, ReadOrFail(body, MeshFamily::Obj).Triangles);
            EXPECT_TRUE(mesh.Warnings.empty());
            const std::string back = WriteOrFail(mesh, nullptr);
            EXPECT_EQ(back, "\xEF\xBB\xBF" + WriteOrFail(ReadOrFail(body, MeshFamily::Obj), nullptr));
            EXPECT_EQ(WriteOrFail(mesh, nullptr, MeshFormat::PlyAscii).rfind("ply", 0), 0u) << "a conversion has no mark";
        }
    }
    // Places in messages are unchanged: line 2 is still line 2.
    MeshFile mesh;
    std::string error;
    // The "v" is no hex digit, so the escape ends at BF. The fault is the "x" in the second line.
    const std::string bad = "\xEF\xBB\xBFv 0 0 0\nv 1 x 0\n";
    EXPECT_FALSE(ReadMesh(bad.data(), bad.size(), MeshFamily::Obj, "marked.obj", &mesh, &error, nullptr));
    EXPECT_EQ(error.rfind("marked.obj:2: ", 0), 0u) << error;
}

TEST(Obj, FromAnotherFormatIsPlainVerticesAndFaces) {
    const MeshFile ply = ReadOrFail(
        "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
        "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
        MeshFamily::Ply);
    // The whole text is compared, so an added comment, object name or normal would fail. PLY's
    // corners 0 1 2 become 1 2 3.
    EXPECT_EQ(WriteOrFail(ply, nullptr, MeshFormat::Obj), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
}

}  // namespace
