// The stand-in modeller's own behaviour: reading and writing meshes, the
// selections, carrying per-vertex data through the bound records, and the
// program run on the sample meshes with the real module and with DLLs that
// are not plug-ins of its kind, including every error it must report.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "mesh_io.h"
#include "mesh_records_io.h"

namespace standin {
namespace {

// --- Where things are ---------------------------------------------------------

std::wstring Env(const wchar_t* name) {
    wchar_t value[2048] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 2048);
    return length > 0 && length < 2048 ? std::wstring(value, length) : L"";
}

std::wstring BinFolder() {
    wchar_t path[2048] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, 2048);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/"));
}

std::wstring Sample(const wchar_t* name) { return Env(L"CNP_SAMPLES_DIR") + L"\\" + name; }

// A fresh folder of this test program's own under the temporary folder.
class TempFolder {
public:
    TempFolder() {
        wchar_t base[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, base);
        path_ = std::wstring(base) + L"cnp-standin-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(counter_++);
        CreateDirectoryW(path_.c_str(), nullptr);
    }
    ~TempFolder() {
        for (const std::wstring& file : files_) {
            DeleteFileW(file.c_str());
            RemoveDirectoryW(file.c_str());
        }
        RemoveDirectoryW(path_.c_str());
    }
    std::wstring File(const std::wstring& name) {
        files_.push_back(path_ + L"\\" + name);
        return files_.back();
    }
    std::wstring Write(const std::wstring& name, const std::string& bytes) {
        const std::wstring file = File(name);
        std::string error;
        EXPECT_TRUE(WriteFileBytes(file, bytes, &error)) << error;
        return file;
    }
    std::wstring Copy(const std::wstring& from, const std::wstring& name) {
        const std::wstring file = File(name);
        EXPECT_TRUE(CopyFileW(from.c_str(), file.c_str(), FALSE)) << Utf8(from);
        return file;
    }

private:
    static int counter_;
    std::wstring path_;
    std::vector<std::wstring> files_;
};
int TempFolder::counter_ = 0;

// --- Running the program ------------------------------------------------------

struct Outcome {
    DWORD Exit = 0xFFFFFFFF;
    std::string Out;
    std::string Err;
};

std::string ReadBack(const std::wstring& file) {
    std::string bytes;
    std::string error;
    ReadFileBytes(file, &bytes, &error);
    return bytes;
}

Outcome RunStandIn(const std::vector<std::wstring>& args) {
    TempFolder folder;
    const std::wstring out_file = folder.File(L"stdout.txt");
    const std::wstring err_file = folder.File(L"stderr.txt");
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileW(out_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    HANDLE err = CreateFileW(err_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    std::wstring command = L"\"" + BinFolder() + L"\\cnp-standin.exe\"";
    for (const std::wstring& arg : args) {
        command += L" \"" + arg + L"\"";
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process = {};
    Outcome outcome;
    if (CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
            TerminateProcess(process.hProcess, 99);
            WaitForSingleObject(process.hProcess, 5000);
        }
        GetExitCodeProcess(process.hProcess, &outcome.Exit);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    } else {
        ADD_FAILURE() << "cannot start " << Utf8(command);
    }
    CloseHandle(out);
    CloseHandle(err);
    outcome.Out = ReadBack(out_file);
    outcome.Err = ReadBack(err_file);
    return outcome;
}

std::string Shown(const Outcome& o) {
    return "exit " + std::to_string(o.Exit) + "\n--- stdout\n" + o.Out + "--- stderr\n" + o.Err;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

MeshData ReadObjFile(const std::wstring& file) {
    MeshData mesh;
    std::string error;
    std::string warning;
    EXPECT_TRUE(ParseObj(ReadBack(file), &mesh, &error, &warning)) << error;
    return mesh;
}

using Point = std::array<float, 3>;
Point PointOf(const MeshData& mesh, size_t k) {
    return {mesh.Positions[k * 3], mesh.Positions[k * 3 + 1], mesh.Positions[k * 3 + 2]};
}

MeshData LoadSample(const wchar_t* name) {
    MeshData mesh;
    std::string error;
    std::string warning;
    EXPECT_TRUE(ReadMesh(Sample(name), &mesh, &error, &warning)) << error;
    return mesh;
}

// --- Mesh files ---------------------------------------------------------------

TEST(MeshFiles, BinaryAndAsciiStlOfTheCubeAreTheSameSoup) {
    const MeshData binary = LoadSample(L"cube-soup.stl");
    const MeshData ascii = LoadSample(L"cube-soup-ascii.stl");
    ASSERT_EQ(binary.VertexCount(), 36u);
    ASSERT_EQ(binary.FaceCount(), 12u);
    EXPECT_FALSE(binary.HasColours());
    EXPECT_EQ(binary.Positions, ascii.Positions);
    EXPECT_EQ(binary.Triangles, ascii.Triangles);
    for (size_t k = 0; k < 36; ++k) {
        EXPECT_EQ(binary.Triangles[k], int32_t(k)) << "each triangle owns its three vertices";
    }
    std::set<Point> corners;
    for (size_t k = 0; k < 36; ++k) {
        corners.insert(PointOf(binary, k));
    }
    EXPECT_EQ(corners.size(), 8u);
}

TEST(MeshFiles, BadStlIsRefusedWithAReason) {
    std::string binary_header(80, ' ');
    binary_header += std::string("\x02\0\0\0", 4);  // claims two triangles
    const struct {
        const char* Name;
        std::string Bytes;
        const char* Reason;
    } cases[] = {
        {"empty file", "", "too short"},
        {"neither binary nor text", std::string(100, 'x'), "does not match"},
        {"binary with one triangle missing", binary_header + std::string(50, '\0'), "does not match"},
        {"facet with two vertices", "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nendloop\nendfacet\n",
         "fewer than three"},
        {"bad coordinate", "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 zero 0\n", "bad vertex coordinate"},
        {"file ends inside a facet", "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n", "ends inside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        MeshData mesh;
        std::string error;
        EXPECT_FALSE(ParseStl(c.Bytes, &mesh, &error));
        EXPECT_TRUE(Has(error, c.Reason)) << error;
    }
}

TEST(MeshFiles, AsciiStlPolygonFacetBecomesAFan) {
    MeshData mesh;
    std::string error;
    ASSERT_TRUE(ParseStl("solid q\n facet normal 0 0 1\n outer loop\n vertex 0 0 0\n vertex 1 0 0\n vertex 1 1 0\n"
                         " vertex 0 1 0\n endloop\n endfacet\nendsolid q\n",
                         &mesh, &error))
        << error;
    ASSERT_EQ(mesh.FaceCount(), 2u);
    ASSERT_EQ(mesh.VertexCount(), 6u);
    EXPECT_EQ(PointOf(mesh, 3), (Point{0, 0, 0}));
    EXPECT_EQ(PointOf(mesh, 4), (Point{1, 1, 0}));
    EXPECT_EQ(PointOf(mesh, 5), (Point{0, 1, 0}));
}

TEST(MeshFiles, ObjVertexColoursFacesAndPolygons) {
    const MeshData cube = LoadSample(L"cube-colours.obj");
    ASSERT_EQ(cube.VertexCount(), 24u);
    ASSERT_EQ(cube.FaceCount(), 12u);
    ASSERT_TRUE(cube.HasColours());
    EXPECT_EQ(std::vector<float>(cube.Colours.begin(), cube.Colours.begin() + 3), (std::vector<float>{1, 0, 0}));

    const struct {
        const char* Name;
        const char* Text;
        size_t Vertices;
        bool Colours;
        std::vector<int32_t> Triangles;
    } cases[] = {
        {"quad (split by tinyobjloader) and relative indices", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\nf -4 -2 -1\n", 4, false,
         {0, 1, 3, 1, 2, 3, 0, 2, 3}},  // the quad split along its 2-4 diagonal
        {"groups and texture/normal indices", "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvn 0 0 1\ng a\nf 1/1/1 2/1/1 3/1/1\ng b\nf 3//1 2//1 1//1\n",
         3, false, {0, 1, 2, 2, 1, 0}},
        {"colours on only some vertices are dropped", "v 0 0 0 1 0 0\nv 1 0 0\nv 1 1 0 0 0 1\nf 1 2 3\n", 3, false,
         {0, 1, 2}},
        {"vertices without faces", "v 0 0 0\nv 1 0 0\n", 2, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        MeshData mesh;
        std::string error;
        std::string warning;
        ASSERT_TRUE(ParseObj(c.Text, &mesh, &error, &warning)) << error;
        EXPECT_EQ(mesh.VertexCount(), c.Vertices);
        EXPECT_EQ(mesh.HasColours(), c.Colours);
        EXPECT_EQ(mesh.Triangles, c.Triangles);
    }
}

TEST(MeshFiles, WrittenMeshesReadBackToTheSameNumbers) {
    MeshData mesh;
    mesh.Positions = {0.1f, -3.5e8f, 1e-7f, 1.0f / 3.0f, 2.0f, -0.0f, 1234.5678f, 7.0f, 9.999999f};
    mesh.Colours = {1, 0, 0.25f, 0.2f, 0.4f, 0.6f, 0, 1, 1};
    mesh.Triangles = {0, 1, 2, 2, 1, 1};

    MeshData obj;
    std::string error;
    std::string warning;
    ASSERT_TRUE(ParseObj(FormatObj(mesh), &obj, &error, &warning)) << error;
    EXPECT_EQ(obj.Positions, mesh.Positions);
    EXPECT_EQ(obj.Colours, mesh.Colours);
    EXPECT_EQ(obj.Triangles, mesh.Triangles) << "a face with two equal corners is written as it is";

    for (const bool ascii : {false, true}) {
        SCOPED_TRACE(ascii ? "ASCII STL" : "binary STL");
        MeshData stl;
        ASSERT_TRUE(ParseStl(FormatStl(mesh, ascii), &stl, &error)) << error;
        ASSERT_EQ(stl.FaceCount(), 2u);
        for (size_t corner = 0; corner < 6; ++corner) {
            EXPECT_EQ(PointOf(stl, corner), PointOf(mesh, size_t(mesh.Triangles[corner]))) << "corner " << corner;
        }
    }
}

// --- Selections and bound records --------------------------------------------

TEST(Selection, IndexListsAndTheirErrors) {
    const struct {
        const char* Text;
        bool Ok;
        std::vector<char> Selected;  // when Ok
        const char* Reason;          // when not
    } cases[] = {
        {"0 2 4", true, {1, 0, 1, 0, 1}, ""},
        {"# the outline\n1,3\n\n3 # twice is once\n", true, {0, 1, 0, 1, 0}, ""},
        {"", true, {0, 0, 0, 0, 0}, ""},
        {"1 5", false, {}, "vertex 5 does not exist"},
        {"1\n-1", false, {}, "line 2: \"-1\" is not a vertex index"},
        {"2.5", false, {}, "\"2.5\" is not a vertex index"},
        {"three", false, {}, "\"three\" is not a vertex index"},
        {"99999999999999999999", false, {}, "is not a vertex index"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        std::vector<char> selected;
        std::string error;
        EXPECT_EQ(SelectFromList(c.Text, 5, &selected, &error), c.Ok) << error;
        if (c.Ok) {
            EXPECT_EQ(selected, c.Selected);
        } else {
            EXPECT_TRUE(Has(error, c.Reason)) << error;
        }
    }
}

TEST(Selection, BoxTakesCornersInAnyOrderAndIncludesItsFaces) {
    MeshData mesh;
    mesh.Positions = {0, 0, 0, 5, 5, 5, 10, 10, 10, 5, 5, 11};
    const float a[3] = {10, 10, 10};
    const float b[3] = {5, 0, 5};
    EXPECT_EQ(SelectInBox(mesh, a, b), (std::vector<char>{0, 1, 1, 0}));
}

TEST(BoundRecords, CarryTheFileVertexAndItsColourThroughAMerge) {
    const MeshData cube = LoadSample(L"cube-colours.obj");
    RecordMesh records = ToRecords(cube, std::vector<char>(cube.VertexCount(), 1));
    ASSERT_EQ(records.Links.size(), 24u);
    EXPECT_EQ(records.Vertices[5].HostField[0], 5u);
    EXPECT_EQ(records.Links[5].Vertex, 5);
    EXPECT_EQ(records.Vertices[4].HostField[1], 0x00FF0000u) << "green packed as 0xRRGGBB00";

    // What a merge of vertex 4 into vertex 0 hands back: vertex 4 and its
    // record gone, the later ones moved up and re-indexed.
    RecordMesh merged = records;
    merged.Vertices.erase(merged.Vertices.begin() + 4);
    merged.Links.erase(merged.Links.begin() + 4);
    for (LinkRecord& link : merged.Links) {
        if (link.Vertex > 4) --link.Vertex;
    }
    std::vector<std::string> problems;
    const MeshData back = FromRecords(merged, true, &problems);
    EXPECT_TRUE(problems.empty());
    ASSERT_EQ(back.VertexCount(), 23u);
    for (size_t k = 0; k < 23; ++k) {
        const size_t file_vertex = k < 4 ? k : k + 1;
        EXPECT_EQ(back.Colours[k * 3 + 1], cube.Colours[file_vertex * 3 + 1]) << "vertex " << k;
    }

    // A record bound to the wrong vertex, and a vertex left without one.
    merged.Links[7].Vertex = 8;
    problems.clear();
    FromRecords(merged, true, &problems);
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_TRUE(Has(problems[0], "bound to the vertex from file vertex 9"));
    EXPECT_TRUE(Has(problems[1], "more than one bound record"));
    EXPECT_TRUE(Has(problems[2], "lost its bound record"));
}

// --- The program with the real module -----------------------------------------

TEST(StandIn, WeldsTheCubeSoupAndWritesEightCorners) {
    TempFolder temp;
    const std::wstring output = temp.File(L"cube.obj");
    const Outcome o = RunStandIn({L"--distance", L"1", L"--middle-point", L"off", L"-o", output, Sample(L"cube-soup.stl")});
    ASSERT_EQ(o.Exit, 0u) << Shown(o);
    EXPECT_TRUE(Has(o.Out, "36 vertices, 12 faces, 36 selected")) << o.Out;
    EXPECT_TRUE(Has(o.Out, "dialog: opened with distance \"5\", Middle point on; typed \"1\", Middle point off, OK"))
        << o.Out;
    EXPECT_TRUE(Has(o.Out, "box: [Plugin] Result: 28 points deleted")) << o.Out;
    EXPECT_TRUE(Has(o.Out, "summary: vertices 36 -> 8, faces 12, bound records 36 -> 8, merge ")) << o.Out;

    const MeshData merged = ReadObjFile(output);
    ASSERT_EQ(merged.VertexCount(), 8u);
    ASSERT_EQ(merged.FaceCount(), 12u);
    std::set<Point> corners;
    for (size_t k = 0; k < 8; ++k) {
        const Point p = PointOf(merged, k);
        for (float c : p) EXPECT_TRUE(c == 0 || c == 10) << "corner coordinate " << c;
        corners.insert(p);
    }
    EXPECT_EQ(corners.size(), 8u);
    for (size_t f = 0; f < 12; ++f) {
        const int32_t* t = &merged.Triangles[f * 3];
        EXPECT_TRUE(t[0] != t[1] && t[1] != t[2] && t[0] != t[2]) << "face " << f << " collapsed";
    }
}

TEST(StandIn, EachWeldedCornerKeepsTheColourOfItsFirstVertex) {
    TempFolder temp;
    const std::wstring output = temp.File(L"cube.obj");
    const Outcome o = RunStandIn({L"--distance", L"1", L"-o", output, Sample(L"cube-colours.obj")});
    ASSERT_EQ(o.Exit, 0u) << Shown(o);
    EXPECT_TRUE(Has(o.Out, "summary: vertices 24 -> 8, faces 12, bound records 24 -> 8")) << o.Out;

    const MeshData cube = LoadSample(L"cube-colours.obj");
    std::map<Point, std::array<float, 3>> first_colour;
    for (size_t k = 0; k < cube.VertexCount(); ++k) {
        first_colour.insert({PointOf(cube, k), {cube.Colours[k * 3], cube.Colours[k * 3 + 1], cube.Colours[k * 3 + 2]}});
    }
    const MeshData merged = ReadObjFile(output);
    ASSERT_EQ(merged.VertexCount(), 8u);
    ASSERT_TRUE(merged.HasColours());
    for (size_t k = 0; k < 8; ++k) {
        const std::array<float, 3> colour = {merged.Colours[k * 3], merged.Colours[k * 3 + 1], merged.Colours[k * 3 + 2]};
        EXPECT_EQ(colour, first_colour.at(PointOf(merged, k))) << "vertex " << k;
    }
}

TEST(StandIn, StlInStlOutKeepsEveryFace) {
    TempFolder temp;
    for (const bool ascii : {false, true}) {
        SCOPED_TRACE(ascii ? "ASCII" : "binary");
        const std::wstring output = temp.File(ascii ? L"ico-ascii.stl" : L"ico.stl");
        std::vector<std::wstring> args = {L"--distance", L"1", L"-o", output, Sample(L"icosphere-soup.stl")};
        if (ascii) args.push_back(L"--stl-ascii");
        const Outcome o = RunStandIn(args);
        ASSERT_EQ(o.Exit, 0u) << Shown(o);
        EXPECT_TRUE(Has(o.Out, "summary: vertices 960 -> 162, faces 320")) << o.Out;
        const std::string bytes = ReadBack(output);
        EXPECT_EQ(bytes.compare(0, 5, "solid") == 0, ascii);
        MeshData back;
        std::string error;
        ASSERT_TRUE(ParseStl(bytes, &back, &error)) << error;
        EXPECT_EQ(back.Positions, LoadSample(L"icosphere-soup.stl").Positions) << "the same soup, face for face";
    }
}

TEST(StandIn, SelectionsLimitTheWeld) {
    // The cube soup's corners at z = 10 hold 18 copies; welded they are 4.
    const MeshData cube = LoadSample(L"cube-soup.stl");
    size_t top_copies = 0;
    std::string top_list;
    for (size_t k = 0; k < cube.VertexCount(); ++k) {
        if (cube.Positions[k * 3 + 2] == 10) {
            ++top_copies;
            top_list += std::to_string(k) + "\n";
        }
    }
    ASSERT_EQ(top_copies, 18u);
    const std::string expected = "vertices 36 -> " + std::to_string(36 - (top_copies - 4)) + ",";
    TempFolder temp;
    const std::wstring list = temp.Write(L"top.txt", "# the top corners\n" + top_list);
    const std::vector<std::vector<std::wstring>> selections = {
        {L"--select-box", L"-1", L"-1", L"9", L"11", L"11", L"11"},
        {L"--select-list", list},
    };
    for (const auto& selection : selections) {
        SCOPED_TRACE(Utf8(selection[0]));
        std::vector<std::wstring> args = selection;
        args.insert(args.end(), {L"--distance", L"1", Sample(L"cube-soup.stl")});
        const Outcome o = RunStandIn(args);
        ASSERT_EQ(o.Exit, 0u) << Shown(o);
        EXPECT_TRUE(Has(o.Out, "18 selected")) << o.Out;
        EXPECT_TRUE(Has(o.Out, expected)) << o.Out;
    }
}

TEST(StandIn, MiddlePointCheckBoxDecidesTheChain) {
    // Three vertices at X = 0, 2, 4 with distance 3: without averaging the
    // third stays (4 from the first); with it the first moves to 1, the
    // third is then 3 away and joins, and the one vertex ends at 2.5.
    TempFolder temp;
    const std::wstring mesh = temp.Write(L"chain.obj", "v 0 0 0\nv 2 0 0\nv 4 0 0\nf 1 2 3\n");
    const struct {
        const wchar_t* MiddlePoint;
        std::vector<float> Positions;
    } cases[] = {
        {L"off", {0, 0, 0, 4, 0, 0}},
        {L"on", {2.5f, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.MiddlePoint));
        const std::wstring output = temp.File(std::wstring(L"chain-") + c.MiddlePoint + L".obj");
        const Outcome o = RunStandIn({L"--distance", L"3", L"--middle-point", c.MiddlePoint, L"-o", output, mesh});
        ASSERT_EQ(o.Exit, 0u) << Shown(o);
        EXPECT_EQ(ReadObjFile(output).Positions, c.Positions);
    }
}

TEST(StandIn, CancelLeavesTheMeshAsItWas) {
    TempFolder temp;
    const std::wstring output = temp.File(L"same.obj");
    const Outcome o = RunStandIn({L"--cancel", L"-o", output, Sample(L"cube-soup.stl")});
    ASSERT_EQ(o.Exit, 0u) << Shown(o);
    EXPECT_TRUE(Has(o.Out, "cancelled")) << o.Out;
    EXPECT_FALSE(Has(o.Out, "box:")) << o.Out;
    EXPECT_TRUE(Has(o.Out, "vertices 36 -> 36, faces 12, bound records 36 -> 36, nothing handed back")) << o.Out;
    EXPECT_EQ(ReadObjFile(output).Positions, LoadSample(L"cube-soup.stl").Positions);
}

TEST(StandIn, NonAsciiFileNames) {
    TempFolder temp;
    const std::wstring mesh = temp.Copy(Sample(L"cube-soup.stl"), L"кубик сетка.stl");
    const std::wstring plugin = temp.Copy(BinFolder() + L"\\Connect near points.dll", L"модуль соединения.dll");
    const std::wstring output = temp.File(L"результат.obj");
    const Outcome o = RunStandIn({L"--plugin", plugin, L"--distance", L"1", L"-o", output, mesh});
    ASSERT_EQ(o.Exit, 0u) << Shown(o);
    EXPECT_TRUE(Has(o.Out, "кубик сетка.stl: 36 vertices")) << o.Out;
    EXPECT_EQ(ReadObjFile(output).VertexCount(), 8u);
}

TEST(StandIn, RefusedRunsAndBadInputsEndWithAReasonAndAnExitCode) {
    TempFolder temp;
    const std::wstring no_faces = temp.Write(L"points.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n");
    const std::wstring garbage = temp.Write(L"garbage.stl", std::string(200, 'g'));
    const std::wstring fake_dll = temp.Write(L"fake.dll", "this is not a program");
    const std::wstring folder_stl = temp.File(L"folder.stl");
    CreateDirectoryW(folder_stl.c_str(), nullptr);
    const std::wstring bad_list = temp.Write(L"list.txt", "0 1 36\n");
    const std::wstring cube = Sample(L"cube-soup.stl");
    const std::wstring bin = BinFolder();

    const struct {
        const char* Name;
        std::vector<std::wstring> Args;
        DWORD Exit;
        const char* Stream;  // "out" or "err"
        std::string Text;
    } cases[] = {
        {"no mesh named", {L"--distance", L"1"}, 2, "err", "no mesh file given"},
        {"unknown option", {L"--weld", cube}, 2, "err", "unknown option --weld"},
        {"bad middle-point value", {L"--middle-point", L"yes", cube}, 2, "err", "on or off"},
        {"box with too few numbers", {cube, L"--select-box", L"1", L"2"}, 2, "err", "needs 6 values"},
        {"missing mesh", {L"--distance", L"1", temp.File(L"missing.stl")}, 3, "err", "cannot open"},
        {"unreadable mesh (a folder)", {L"--distance", L"1", folder_stl}, 3, "err", "folder.stl"},
        {"unknown mesh format", {L"--distance", L"1", temp.File(L"mesh.ply")}, 3, "err", "unknown mesh format"},
        {"not an STL file", {L"--distance", L"1", garbage}, 3, "err", "not an STL file"},
        {"mesh without faces", {L"--distance", L"1", no_faces}, 3, "err", "the mesh has no faces (3 vertices)"},
        {"selection list past the mesh", {L"--select-list", bad_list, L"--distance", L"1", cube}, 3, "err",
         "vertex 36 does not exist"},
        {"missing plug-in", {L"--plugin", temp.File(L"missing.dll"), L"--distance", L"1", cube}, 4, "err",
         "cannot load the plug-in"},
        {"plug-in file that is no DLL", {L"--plugin", fake_dll, L"--distance", L"1", cube}, 4, "err",
         "cannot load the plug-in"},
        {"DLL without the entry points", {L"--plugin", bin + L"\\not-a-plugin.dll", L"--distance", L"1", cube}, 4,
         "err", "is not a Tarvosk plug-in: it does not export ReturnLabel, InitWindow, ExecFunction, ReturnData"},
        {"plug-in of another kind", {L"--plugin", bin + L"\\other-kind-plugin.dll", L"--distance", L"1", cube}, 4,
         "err", "plug-in of kind 1, not a mesh-editing plug-in (kind 3)"},
        {"modeller not in the points mode", {L"--mode", L"2", L"--distance", L"1", cube}, 1, "out",
         "box: [Plugin] Translate program in mode of spots and select some points!"},
        {"points mode in Russian", {L"--language", L"ru", L"--mode", L"0", L"--distance", L"1", cube}, 1, "out",
         "box: [Plugin] Переведите программу в режим точек и выделите необходимые для соединения точки!"},
        {"failed run is reported", {L"--mode", L"-1", L"--distance", L"1", cube}, 1, "err",
         "the plug-in's command failed (ExecFunction returned 0)"},
        {"output of unknown format", {L"--distance", L"1", L"-o", temp.File(L"out.ply"), cube}, 2, "err",
         "must be named .obj or .stl"},
        {"output that cannot be created", {L"--distance", L"1", L"-o", temp.File(L"no-such-folder") + L"\\out.obj", cube},
         5, "err", "cannot create"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const Outcome o = RunStandIn(c.Args);
        EXPECT_EQ(o.Exit, c.Exit) << Shown(o);
        EXPECT_TRUE(Has(std::strcmp(c.Stream, "out") == 0 ? o.Out : o.Err, c.Text)) << Shown(o);
    }
}

TEST(StandIn, HelpNamesEveryOption) {
    const Outcome o = RunStandIn({L"--help"});
    ASSERT_EQ(o.Exit, 0u) << Shown(o);
    for (const char* option : {"--plugin", "--output", "--stl-ascii", "--select-box", "--select-list", "--distance",
                               "--middle-point", "--cancel", "--quiet-boxes", "--mode", "--language", "--bench",
                               "--bench-literal", "Exit codes"}) {
        EXPECT_TRUE(Has(o.Out, option)) << option;
    }
}

}  // namespace
}  // namespace standin
