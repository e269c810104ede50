// The stand-in modeller's own behaviour: the selections, carrying each
// vertex's place in the file through the bound records, outputs that never
// replace the input or stay half written, and the program run on the sample
// meshes and small fixtures with the real module and with DLLs that are not
// plug-ins of its kind, including every error it must report.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "file_access.h"
#include "mesh_formats.h"
#include "mesh_records_io.h"
#include "output_file.h"

namespace standin {
namespace {

// --- Where things are ---------------------------------------------------------

std::wstring Env(const wchar_t* name) {
    wchar_t value[2048] = {};
    // Unset gives length 0, and a value that does not fit gives the size it would need, which is
    // 2048 or more. Both come back as an empty string, so a caller cannot tell them apart and
    // never sees a cut-off value.
    const DWORD length = GetEnvironmentVariableW(name, value, 2048);
    return length > 0 && length < 2048 ? std::wstring(value, length) : L"";
}

// The null module handle means the running test program itself. The folder comes back without a
// trailing separator, so callers add their own. The program under test and the DLLs of the plug-in
// tests are expected in this folder.
std::wstring BinFolder() {
    wchar_t path[2048] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, 2048);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L"\\/"));
}

// Reads the environment on each call. With CNP_SAMPLES_DIR unset the path starts with a backslash,
// so a test that depends on a sample fails when it reads the mesh rather than here.
std::wstring Sample(const wchar_t* name) { return Env(L"CNP_SAMPLES_DIR") + L"\\" + name; }

// A fresh folder of this test program's own under the temporary folder.
class TempFolder {
public:
    // The process id keeps test programs running at the same time apart, and the counter keeps
    // apart the folders of one program. Tests rely on this, since RunStandIn makes a folder of its
    // own while the test's folder is still alive.
    TempFolder() {
        wchar_t base[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, base);
        path_ = std::wstring(base) + L"cnp-standin-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(counter_++);
        CreateDirectoryW(path_.c_str(), nullptr);
    }
    // Entries of files_ may be files, folders or names that were never created, so both calls are
    // made on each and the one that does not fit simply fails. RemoveDirectoryW takes only empty
    // folders and DeleteFileW refuses read-only files. So a test registers what the program will
    // create and resets read-only attributes before it ends.
    ~TempFolder() {
        // Latest first: files made inside a folder go before the folder.
        for (auto file = files_.rbegin(); file != files_.rend(); ++file) {
            DeleteFileW(file->c_str());
            RemoveDirectoryW(file->c_str());
        }
        RemoveDirectoryW(path_.c_str());
    }
    // Only builds the path and notes it for the clean-up; nothing is created on disk. Tests use it
    // both for files the program is to write and for names that must stay missing. Registering one
    // name twice does no harm, as the second deletion just fails.
    std::wstring File(const std::wstring& name) {
        files_.push_back(path_ + L"\\" + name);
        return files_.back();
    }
    std::wstring Write(const std::wstring& name, const std::string& bytes) {
        const std::wstring file = File(name);
        // CREATE_ALWAYS empties a file that is already there, so a test can call this again under
        // the same name to restore known contents between cases.
        HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD wrote = 0;
        // The order of the conditions matters: WriteFile is reached only with a valid handle. The
        // byte count is compared too, so a short write is reported as a failure of the fixture and
        // not of the program.
        EXPECT_TRUE(handle != INVALID_HANDLE_VALUE &&
                    WriteFile(handle, bytes.data(), DWORD(bytes.size()), &wrote, nullptr) && wrote == bytes.size())
            << Utf8(file);
        CloseHandle(handle);
        return file;
    }
    // The name is registered before anything is put inside the folder, which is what the
    // reverse-order clean-up needs. A nested name such as out\blocked.stl works only if its parent
    // was made first, because CreateDirectoryW makes a single level.
    std::wstring Folder(const std::wstring& name) {
        const std::wstring folder = File(name);
        CreateDirectoryW(folder.c_str(), nullptr);
        return folder;
    }
    const std::wstring& Path() const { return path_; }
    // Tests that put a mesh in the position of an output work on such a copy, so the shared sample
    // is never written to. FALSE lets the copy replace an existing file.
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
    // Keeps this value when the program could not be started. It matches no exit code the tests
    // expect, so such a run cannot pass for a good one.
    DWORD Exit = 0xFFFFFFFF;
    std::string Out;
    std::string Err;
};

// The success flag and the message are dropped. A file that cannot be read shows up only through
// the caller's own comparison, so callers compare with contents they know.
std::string ReadBack(const std::wstring& file) {
    std::string bytes;
    std::string error;
    ReadWholeFile(file, &bytes, &error);
    return bytes;
}

// True for a folder as well as for a file.
bool Exists(const std::wstring& file) { return GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES; }

// How the program is started: in which folder, and what the test does while
// it runs (before waiting for its end).
struct Start {
    std::wstring Folder;  // empty: this program's own
    // Called on the test's own thread, after the start and before the wait. The handles belong to
    // RunStandIn, which closes them afterwards, so the callback may wait on or terminate the
    // process but must not close them. The 60 second limit starts only when the callback returns.
    std::function<void(const PROCESS_INFORMATION&)> Meanwhile;
};

Start InFolder(const std::wstring& folder) {
    Start start;
    start.Folder = folder;
    return start;
}

// Starts cnp-standin.exe with both output streams sent to files, runs the callback, waits, and
// reads the files back. With files, nobody has to drain the streams while the program runs, so it
// cannot stall on a full pipe. The files live in a folder of their own, so tests that list their
// folder do not see them.
Outcome RunStandIn(const std::vector<std::wstring>& args, const Start& start = {}) {
    TempFolder folder;
    const std::wstring out_file = folder.File(L"stdout.txt");
    const std::wstring err_file = folder.File(L"stderr.txt");
    // The TRUE makes the two file handles inheritable. Together with the TRUE passed to
    // CreateProcessW it lets the child write to them; without either one the captured texts would
    // stay empty.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileW(out_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    HANDLE err = CreateFileW(err_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    std::wstring command = L"\"" + BinFolder() + L"\\cnp-standin.exe\"";
    // Each argument is put in quotes, so one with spaces, such as "My Cube.stl", arrives whole. No
    // shell reads this line, so characters like | and < reach the program as they are. A name
    // a"b.obj is sent as "a\"b.obj".
    for (const std::wstring& arg : args) {
        // A quote inside an argument is escaped, as the C runtime reads it.
        std::wstring quoted;
        for (const wchar_t c : arg) {
            if (c == L'"') quoted += L'\\';
            quoted += c;
        }
        command += L" \"" + quoted + L"\"";
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process = {};
    Outcome outcome;
    const wchar_t* working = start.Folder.empty() ? nullptr : start.Folder.c_str();
    // CreateProcessW may write into the command line it is given, so it gets the string's own
    // buffer and not a constant pointer.
    if (CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, working, &startup, &process)) {
        if (start.Meanwhile) start.Meanwhile(process);
        // A program that hangs, for instance behind a message box nobody closes, is ended with
        // code 99 so that the test fails instead of blocking the whole run. TerminateProcess
        // returns before the process is gone. The second wait makes the exit code final and lets
        // the child's handles go.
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
    // Closed before the files are read back and before the local folder is cleaned up. The handles
    // were opened without delete sharing, so DeleteFileW would fail while they are open.
    CloseHandle(out);
    CloseHandle(err);
    outcome.Out = ReadBack(out_file);
    outcome.Err = ReadBack(err_file);
    return outcome;
}

// Both streams and the exit code as one text, added to the assertions so that a failing test shows
// why the program ended as it did.
std::string Shown(const Outcome& o) {
    return "exit " + std::to_string(o.Exit) + "\n--- stdout\n" + o.Out + "--- stderr\n" + o.Err;
}

// A plain byte search. The program's texts and the expected parts must both be UTF-8 for the
// Cyrillic cases to match, and an empty part is found in every text.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The family comes from the file's name, so an output must carry the right extension. A mesh that
// cannot be read is recorded as a failure but the test goes on with whatever was filled in, which
// is why callers assert the counts before they index into the arrays.
MeshFile ReadMeshFile(const std::wstring& file) {
    const std::string bytes = ReadBack(file);
    MeshFile mesh;
    std::string error;
    EXPECT_TRUE(ReadMesh(bytes.data(), bytes.size(), MeshFamilyFromName(Utf8(file).c_str()), Utf8(file).c_str(),
                         &mesh, &error, nullptr))
        << error;
    return mesh;
}

using Point = std::array<float, 3>;
// Positions is one flat run of x, y, z, so vertex 2 is read from places 6, 7 and 8. k is not
// checked. The array type compares element by element and exactly, which makes a point usable as a
// key in the sets and maps below.
Point PointOf(const MeshFile& mesh, size_t k) {
    return {mesh.Positions[k * 3], mesh.Positions[k * 3 + 1], mesh.Positions[k * 3 + 2]};
}

MeshFile LoadSample(const wchar_t* name) { return ReadMeshFile(Sample(name)); }

// The text after a vertex line's coordinates in an OBJ file (its colour).
std::string VertexTail(const MeshFile& mesh, size_t k) {
    // The tails of all vertices stand in one string, and entry k of the start table says where
    // vertex k's begins. Its end is the start of the next, so the table needs one entry more than
    // there are vertices.
    const ObjDetails& obj = mesh.Obj;
    return obj.VertexTails.substr(obj.VertexTailStart[k], obj.VertexTailStart[k + 1] - obj.VertexTailStart[k]);
}

// --- The sample files ---------------------------------------------------------

TEST(SampleFiles, BinaryAndAsciiStlOfTheCubeAreTheSameSoup) {
    // A soup gives every triangle three vertices of its own, so 12 triangles make 36 vertices. The
    // floats are compared exactly, so the ASCII file must name the very same values as the binary
    // one. The set then drops equal points, and only the cube's 8 corners remain.
    const MeshFile binary = LoadSample(L"cube-soup.stl");
    const MeshFile ascii = LoadSample(L"cube-soup-ascii.stl");
    ASSERT_EQ(binary.VertexCount(), 36u);
    ASSERT_EQ(binary.TriangleCount(), 12u);
    EXPECT_EQ(binary.Positions, ascii.Positions);
    EXPECT_EQ(binary.Triangles, ascii.Triangles);
    std::set<Point> corners;
    for (size_t k = 0; k < 36; ++k) {
        corners.insert(PointOf(binary, k));
    }
    EXPECT_EQ(corners.size(), 8u);
}

// --- Selections and bound records --------------------------------------------

TEST(Selection, IndexListsAndTheirErrors) {
    // Each list is applied to a mesh of 5 vertices, so 0 to 4 are valid and 5 is the first that
    // does not exist. Commas, blanks and line breaks separate, # starts a comment, a repeated
    // index counts once and an empty list selects nothing. The twenty nines do not fit into 64
    // bits and must be refused rather than wrapped.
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
        // The flags are compared only after success. What a refused list leaves in selected is not
        // checked, so callers should not count on it.
        if (c.Ok) {
            EXPECT_EQ(selected, c.Selected);
        } else {
            EXPECT_TRUE(Has(error, c.Reason)) << error;
        }
    }
}

// The corners (10,10,10) and (5,0,5) span x 5 to 10, y 0 to 10 and z 5 to 10. The point (5,5,5)
// lies on two faces and (10,10,10) is a corner, so both are in. The point (0,0,0) misses in x and
// (5,5,11) misses only in z.
TEST(Selection, BoxTakesCornersInAnyOrderAndIncludesItsFaces) {
    const std::vector<float> positions = {0, 0, 0, 5, 5, 5, 10, 10, 10, 5, 5, 11};
    const float a[3] = {10, 10, 10};
    const float b[3] = {5, 0, 5};
    EXPECT_EQ(SelectInBox(positions, a, b), (std::vector<char>{0, 1, 1, 0}));
}

TEST(BoundRecords, CarryTheFileVertexThroughAMerge) {
    // All 24 vertices share one position, since only the numbering matters here. The eight
    // triangles use each vertex once.
    const std::vector<float> positions(24 * 3, 1.0f);
    std::vector<int32_t> triangles;
    for (int32_t k = 0; k < 24; ++k) triangles.push_back(k);
    RecordMesh records = ToRecords(positions, triangles, std::vector<char>(24, 1));
    ASSERT_EQ(records.Links.size(), 24u);
    // The file's vertex number is stored twice, in the vertex and in the record bound to it.
    // Link.Vertex is something else: the vertex's current place in the array, which changes when
    // vertices are removed while HostField[0] does not.
    EXPECT_EQ(records.Vertices[5].HostField[0], 5u);
    EXPECT_EQ(records.Links[5].Vertex, 5);
    EXPECT_EQ(records.Links[5].HostField[0], 5u);

    // What a merge of vertex 4 into vertex 0 hands back: vertex 4 and its
    // record gone, the later ones moved up and re-indexed.
    RecordMesh merged = records;
    // Removes both halves of vertex 4 and closes the gap. The record of file vertex 5 now sits at
    // place 4 and its Vertex goes from 5 to 4, while its HostField[0] is still 5. That remaining
    // number is what FromRecords uses to find the source vertex.
    merged.Vertices.erase(merged.Vertices.begin() + 4);
    merged.Links.erase(merged.Links.begin() + 4);
    for (LinkRecord& link : merged.Links) {
        if (link.Vertex > 4) --link.Vertex;
    }
    std::vector<std::string> problems;
    const WeldedMesh back = FromRecords(merged, 24, &problems);
    EXPECT_TRUE(problems.empty());
    ASSERT_EQ(back.SourceVertex.size(), 23u);
    // Places 0 to 3 are unchanged and every later one is shifted by one: place 4 comes from file
    // vertex 5, and the last, place 22, from file vertex 23.
    for (size_t k = 0; k < 23; ++k) {
        EXPECT_EQ(back.SourceVertex[k], int32_t(k < 4 ? k : k + 1)) << "vertex " << k;
    }

    // A record bound to the wrong vertex, and a vertex left without one.
    merged.Links[7].Vertex = 8;
    problems.clear();
    FromRecords(merged, 24, &problems);
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_TRUE(Has(problems[0], "bound to the vertex from file vertex 9"));
    EXPECT_TRUE(Has(problems[1], "more than one bound record"));
    EXPECT_TRUE(Has(problems[2], "lost its bound record"));

    // A record naming a vertex the file does not have.
    merged = records;
    merged.Links[3].HostField[0] = 24;
    merged.Vertices[3].HostField[0] = 24;
    problems.clear();
    FromRecords(merged, 24, &problems);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(Has(problems[0], "names file vertex 24, which the file does not have")) << problems[0];
}

// --- Outputs ------------------------------------------------------------------

TEST(Outputs, SpellingsOfOneFileAreTheSameFile) {
    TempFolder temp;
    const std::wstring file = temp.Write(L"Mesh File.stl", "solid x\n");
    const std::wstring other = temp.Write(L"other.stl", "solid x\n");
    const std::wstring sub = temp.Folder(L"sub");
    const std::wstring link = temp.File(L"hard link.stl");
    // A hard link is a second name for the same file, and its path has nothing in common with the
    // first but the folder. Comparing paths alone could not show that the two are one.
    ASSERT_TRUE(CreateHardLinkW(link.c_str(), file.c_str(), nullptr));
    wchar_t short_name[MAX_PATH] = {};
    ASSERT_GT(GetShortPathNameW(file.c_str(), short_name, MAX_PATH), 0u);
    std::wstring upper = file;
    for (wchar_t& c : upper) c = wchar_t(towupper(c));

    EXPECT_TRUE(SameFile(file, file));
    EXPECT_TRUE(SameFile(file, upper)) << "letter case";
    EXPECT_TRUE(SameFile(file, sub + L"\\..\\Mesh File.stl")) << "a detour through ..";
    EXPECT_TRUE(SameFile(file, short_name)) << "the short name " << Utf8(short_name);
    EXPECT_TRUE(SameFile(file, link)) << "a hard link";
    EXPECT_FALSE(SameFile(file, other));
    EXPECT_FALSE(SameFile(file, temp.File(L"missing.stl")));
    // Neither name exists yet, so there is no file to compare and the answer has to come from the
    // names themselves, with the detour resolved and letter case ignored.
    EXPECT_TRUE(SameFile(temp.File(L"new.stl"), sub + L"\\..\\NEW.stl")) << "outputs that do not exist yet";
}

// The names in a folder, but "." and "..".
std::set<std::wstring> NamesIn(const std::wstring& folder) {
    std::set<std::wstring> names;
    // Lists files and folders alike, and a folder that cannot be listed gives an empty set. The
    // search call already delivers the first entry, which is why the loop handles an entry before
    // it asks for the next. As a set, the result does not depend on the order of the listing.
    WIN32_FIND_DATAW entry{};
    HANDLE listing = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (listing == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") names.insert(name);
    } while (FindNextFileW(listing, &entry));
    FindClose(listing);
    return names;
}

// Without a separator find_last_of gives npos, and adding 1 wraps to 0, so a bare name is returned
// whole.
std::wstring NameOf(const std::wstring& path) { return path.substr(path.find_last_of(L"\\/") + 1); }

// Sets a file's last write time that many seconds back.
void AgeFile(const std::wstring& file, unsigned seconds) {
    // Asks only for the right to change attributes, which is enough for SetFileTime, and shares
    // reading and writing with others who have the file open.
    HANDLE handle = CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // A FILETIME counts steps of 100 nanoseconds, 10000000 to the second, so 60 seconds are
    // 600000000 steps. It is split into two 32-bit halves. The subtraction goes through the 64-bit
    // member so that a borrow from the high half is not lost.
    ULARGE_INTEGER t{};
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart -= uint64_t(seconds) * 10000000ull;
    FILETIME then{t.LowPart, t.HighPart};
    EXPECT_TRUE(handle != INVALID_HANDLE_VALUE && SetFileTime(handle, nullptr, nullptr, &then)) << Utf8(file);
    CloseHandle(handle);
}

TEST(Outputs, WrittenOnlyWhenCommittedAndNeverHalfWay) {
    TempFolder temp;
    const std::wstring target = temp.Write(L"out.obj", "old contents");
    PendingOutput pending;
    std::string error;
    // PrepareOutput makes its checks and leaves the old contents alone; only CommitOutput changes
    // the destination. An ordinary existing output may be replaced without the overwrite flag,
    // which is false here.
    ASSERT_TRUE(PrepareOutput(target, false, &pending, &error)) << error;
    EXPECT_EQ(NamesIn(temp.Path()), std::set<std::wstring>{L"out.obj"}) << "the write probe leaves nothing behind";
    EXPECT_EQ(ReadBack(target), "old contents");
    ASSERT_EQ(CommitOutput(&pending, "new contents", &error), CommitResult::Placed) << error;
    EXPECT_EQ(ReadBack(target), "new contents");
    EXPECT_EQ(NamesIn(temp.Path()), std::set<std::wstring>{L"out.obj"});
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix. The name is still in pending.Temporary after the commit, although the file itself
    // has been renamed away.
    EXPECT_EQ(NameOf(pending.Temporary).rfind(L".out.obj.cnp-", 0), 0u) << Utf8(pending.Temporary);

    const struct {
        const char* Name;
        std::wstring Target;
        const char* Message;
    } refused[] = {
        {"a folder", temp.Folder(L"folder.obj"), "is a folder"},
        {"a missing folder", temp.File(L"missing") + L"\\out.obj", "does not exist"},
    };
    // The overwrite flag is true here to show that it does not lift these refusals: neither a
    // folder in the output's place nor a missing parent folder is something to overwrite.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Name);
        EXPECT_FALSE(PrepareOutput(c.Target, true, &pending, &error));
        EXPECT_TRUE(Has(error, c.Message)) << error;
        EXPECT_TRUE(Has(error, Utf8(c.Target))) << "the message names the file: " << error;
    }
}

// Every write picks a name of its own, and what earlier runs left beside the
// output never blocks it: not the process-id names of old, not a file of our
// own naming. A stale one of ours (untouched for long, held by no one) is
// removed and named; one that is recent or held by a live run stays.
TEST(Outputs, TemporaryNamesAreFreshAndLeftoversNeverBlock) {
    TempFolder temp;
    const std::wstring target = temp.File(L"out.obj");
    // Carries this process's own id, the name that a scheme built on process ids would pick again.
    // It must be neither reused nor removed.
    const std::wstring old_style = temp.Write(L".out.obj." + std::to_wstring(GetCurrentProcessId()) + L"-1.tmp", "x");
    const std::wstring stale = temp.Write(L".out.obj.cnp-00000000000000aa.tmp", std::string(1000, 's'));
    const std::wstring recent = temp.Write(L".out.obj.cnp-00000000000000bb.tmp", "recent");
    const std::wstring held = temp.Write(L".out.obj.cnp-00000000000000cc.tmp", "held");
    const std::wstring other = temp.Write(L".other.obj.cnp-00000000000000dd.tmp", "another output's");
    // Matches the listing's pattern, but is not of our naming.
    const std::wstring not_ours = temp.Write(L".out.obj.cnp-notours.tmp", "someone else's");
    // All but the recent file are made old enough to count as stale, so that each survivor is kept
    // for one reason only: old_style and not_ours for their form, other for belonging to another
    // output, held for its lock and recent for its age. Only the file called stale meets every
    // condition for removal.
    for (const std::wstring& file : {old_style, stale, held, other, not_ours}) {
        AgeFile(file, kStaleTemporarySeconds + 60);
    }
    // A live run in another Wine session is seen only by its lock.
    HANDLE live = CreateFileW(held.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    // Locks the one byte at offset 0. The handle was opened with every kind of sharing, deletion
    // included, so the open handle alone would not keep the file from being removed; only the lock
    // marks it as in use.
    OVERLAPPED at{};
    ASSERT_TRUE(live != INVALID_HANDLE_VALUE && LockFileEx(live, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at));

    std::set<std::wstring> temporaries;
    std::string error;
    for (int run = 0; run < 3; ++run) {
        PendingOutput pending;
        ASSERT_TRUE(PrepareOutput(target, false, &pending, &error)) << error;
        // The first run finds the stale file and names it with its full path and a line break.
        // Later runs have nothing left to remove and must say nothing, which also shows that the
        // kept files are passed over each time.
        if (run == 0) {
            EXPECT_EQ(pending.StaleRemoved, stale + L"\n");
        } else {
            EXPECT_EQ(pending.StaleRemoved, L"");
        }
        const std::string bytes = "run " + std::to_string(run);
        ASSERT_EQ(CommitOutput(&pending, bytes, &error), CommitResult::Placed) << error;
        EXPECT_EQ(ReadBack(target), bytes);
        temporaries.insert(pending.Temporary);
    }
    EXPECT_EQ(temporaries.size(), 3u) << "a fresh name for every write";
    // The lock and the handle are given up before the folder is cleaned up. A deleted file stays
    // in its folder until the last handle to it is closed, and the folder could not be removed
    // before that.
    UnlockFile(live, 0, 0, 1, 0);
    CloseHandle(live);
    EXPECT_EQ(NamesIn(temp.Path()), (std::set<std::wstring>{L"out.obj", NameOf(old_style), NameOf(recent),
                                                             NameOf(held), NameOf(other), NameOf(not_ours)}));
}

// A run killed between giving its temporary file the read-only attribute of
// the output it replaces and the rename leaves a read-only file: stale, it
// is removed all the same.
TEST(Outputs, ReadOnlyStaleTemporaryIsRemovedToo) {
    TempFolder temp;
    const std::wstring target = temp.Write(L"kept.obj", "kept");
    const std::wstring stale = temp.Write(L".kept.obj.cnp-00000000000000ee.tmp", "left by a killed run");
    // The extra 60 seconds keep the age clear of the limit, so the result does not hang on how
    // long the test itself takes.
    AgeFile(stale, kStaleTemporarySeconds + 60);
    ASSERT_TRUE(SetFileAttributesW(stale.c_str(), FILE_ATTRIBUTE_READONLY));
    PendingOutput pending;
    std::string error;
    ASSERT_TRUE(PrepareOutput(target, false, &pending, &error)) << error;
    EXPECT_EQ(pending.StaleRemoved, stale + L"\n");
    EXPECT_EQ(NamesIn(temp.Path()), std::set<std::wstring>{L"kept.obj"});
    // Needed only if the removal did not happen: the clean-up could not delete a read-only file.
    // When the file is gone the call fails and changes nothing.
    SetFileAttributesW(stale.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// However the rename fails, the temporary file goes and the destination is
// as it was, its read-only attribute too.
TEST(Outputs, FailedRenameLeavesNoTemporaryFile) {
    const struct {
        const char* Name;
        bool HoldTarget;  // else the target becomes a folder after the checks
        bool ReadOnly;    // the target is read-only, replaced with --overwrite
    } cases[] = {{"a folder in its place", false, false},
                 {"held open by another program", true, false},
                 {"read-only and held open by another program", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TempFolder temp;
        const std::wstring target = temp.Write(L"out.obj", "before");
        if (c.ReadOnly) {
            ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
        }
        PendingOutput pending;
        std::string error;
        // The checks must pass first, because the obstacle is set up only afterwards. That is what
        // makes CommitOutput fail at the rename and not earlier. ReadOnly doubles as the overwrite
        // flag, since a read-only target is accepted only with it.
        ASSERT_TRUE(PrepareOutput(target, c.ReadOnly, &pending, &error)) << error;
        HANDLE holder = INVALID_HANDLE_VALUE;
        if (c.HoldTarget) {
            // Shares reading but not deletion, so the file cannot be replaced while this handle is
            // open. It is closed only after CommitOutput has returned, so no amount of waiting and
            // retrying gets past it.
            holder = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        } else {
            // A folder now has the output's name, and a rename cannot put a file over a folder.
            ASSERT_TRUE(DeleteFileW(target.c_str()));
            ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
        }
        EXPECT_EQ(CommitOutput(&pending, "after", &error), CommitResult::Failed);
        EXPECT_TRUE(Has(error, "cannot put the written file in place")) << error;
        EXPECT_EQ(NamesIn(temp.Path()), std::set<std::wstring>{L"out.obj"});
        if (c.HoldTarget) {
            // The holder is closed before the contents and attributes are examined. The read-only
            // flag must be just as it was before the attempt, whether it was set or not, and it is
            // then cleared so that the clean-up can delete the file.
            CloseHandle(holder);
            EXPECT_EQ(ReadBack(target), "before");
            const DWORD attributes = GetFileAttributesW(target.c_str());
            EXPECT_EQ((attributes & FILE_ATTRIBUTE_READONLY) != 0, c.ReadOnly) << "attributes " << attributes;
            SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
        } else {
            RemoveDirectoryW(target.c_str());
        }
    }
}

// Thread function that takes over the handle it is given and closes it after 300 ms. The thread
// that starts it must not close that handle as well.
DWORD WINAPI CloseAfterAMoment(void* handle) {
    Sleep(300);
    CloseHandle(static_cast<HANDLE>(handle));
    return 0;
}

// A program that has the destination open for a moment (a viewer, another
// run's rename) delays the rename but does not fail it.
TEST(Outputs, RenameWaitsOutABriefHold) {
    TempFolder temp;
    const std::wstring target = temp.Write(L"out.obj", "before");
    PendingOutput pending;
    std::string error;
    ASSERT_TRUE(PrepareOutput(target, false, &pending, &error)) << error;
    // Opened after PrepareOutput, so only the rename meets the hold. The 300 ms are well inside
    // the roughly two seconds that the waits of RenameRetryDelayMs add up to, so a later attempt
    // finds the file free.
    HANDLE holder = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    HANDLE releaser = CreateThread(nullptr, 0, CloseAfterAMoment, holder, 0, nullptr);
    ASSERT_NE(releaser, nullptr);
    EXPECT_EQ(CommitOutput(&pending, "after", &error), CommitResult::Placed) << error;
    // Makes sure the thread has ended, and with it the hold on the file, before the test reads the
    // file and its folder is removed.
    WaitForSingleObject(releaser, INFINITE);
    CloseHandle(releaser);
    EXPECT_EQ(ReadBack(target), "after");
    EXPECT_EQ(NamesIn(temp.Path()), std::set<std::wstring>{L"out.obj"});
}

TEST(Outputs, ReadOnlyDestinationOnlyWhenAllowed) {
    TempFolder temp;
    const std::wstring target = temp.Write(L"out.obj", "kept");
    ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
    PendingOutput pending;
    std::string error;
    // The same PendingOutput is used for the refused call and for the accepted one that follows,
    // so a refusal must leave it fit to be prepared again.
    EXPECT_FALSE(PrepareOutput(target, false, &pending, &error));
    EXPECT_TRUE(Has(error, Utf8(target) + ": is read-only")) << error;
    ASSERT_TRUE(PrepareOutput(target, true, &pending, &error)) << error;
    ASSERT_EQ(CommitOutput(&pending, "replaced", &error), CommitResult::Placed) << error;
    EXPECT_EQ(ReadBack(target), "replaced");
    // The replacement is a new file under the old name, so the read-only attribute does not carry
    // over by itself and has to be given to it. An empty Warning says that this succeeded. The
    // attribute is cleared at the end for the clean-up.
    EXPECT_NE(GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_READONLY, 0u) << "the new file is read-only too";
    EXPECT_EQ(pending.Warning, "");
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(Outputs, SystemMessagesHaveNoUnfilledPlaces) {
    // The system's own message for this error contains the placeholder %1 where a file name
    // belongs. Shown unfilled it would mean nothing to a reader, so the text must come without it.
    // The second message is checked for any percent sign at all.
    const std::string text = SystemErrorText(ERROR_BAD_EXE_FORMAT);
    EXPECT_FALSE(Has(text, "%1")) << text;
    EXPECT_TRUE(Has(text, "not a 32-bit Windows DLL")) << text;
    EXPECT_FALSE(Has(SystemErrorText(ERROR_FILE_NOT_FOUND), "%")) << SystemErrorText(ERROR_FILE_NOT_FOUND);
}

// --- The program with the real module -----------------------------------------

// The dialog's own settings unless told otherwise: distance "5", middle point on.
TEST(StandIn, WeldsTheCubeSoupWithTheDialogsDefaults) {
    TempFolder temp;
    const std::wstring output = temp.File(L"cube.obj");
    const std::wstring cube = Sample(L"cube-soup.stl");
    // No distance or check box option is given, so the values in the expected lines are the
    // defaults. The 36 vertices are copies of 8 corners, hence 28 points deleted. The distance 5
    // is below the cube's edge of 10, so different corners do not join.
    const Outcome o = RunStandIn({L"-o", output, cube});
    ASSERT_EQ(o.Exit, 0u) << Shown(o);
    EXPECT_TRUE(Has(o.Out, "36 vertices, 12 faces from 12 polygons, 36 selected")) << o.Out;
    EXPECT_TRUE(Has(o.Out, "dialog: opened with distance \"5\", Middle point on; typed \"5\", Middle point on, OK"))
        << o.Out;
    EXPECT_TRUE(Has(o.Out, "box: [Plugin] Result: 28 points deleted")) << o.Out;
    EXPECT_TRUE(Has(o.Out, "summary: " + Utf8(cube) +
                               ": distance \"5\" -> 5, Middle point on; vertices 36 -> 8, faces 12 -> 12, polygons "
                               "split 0, bound records 36 -> 8, faces dropped 0; merge "))
        << o.Out;
    EXPECT_TRUE(Has(o.Out, "wrote: " + Utf8(output))) << o.Out;

    const MeshFile merged = ReadMeshFile(output);
    ASSERT_EQ(merged.VertexCount(), 8u);
    ASSERT_EQ(merged.TriangleCount(), 12u);
    std::set<Point> corners;
    for (size_t k = 0; k < 8; ++k) {
        const Point p = PointOf(merged, k);
        // Exact comparison holds even with averaging on, because the copies being averaged have
        // identical coordinates.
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
    EXPECT_TRUE(Has(o.Out, "vertices 24 -> 8, faces 12 -> 12, polygons split 0, bound records 24 -> 8")) << o.Out;

    const MeshFile cube = LoadSample(L"cube-colours.obj");
    std::map<Point, std::string> first_colour;
    for (size_t k = 0; k < cube.VertexCount(); ++k) {
        // insert leaves an existing key alone, so each position keeps the colour of the first
        // vertex that has it in file order, which is the copy the weld is expected to keep.
        first_colour.insert({PointOf(cube, k), VertexTail(cube, k)});
    }
    const MeshFile merged = ReadMeshFile(output);
    ASSERT_EQ(merged.VertexCount(), 8u);
    for (size_t k = 0; k < 8; ++k) {
        // at throws when a welded vertex stands where the input had none, so a moved corner fails
        // the test as well as a wrong colour.
        EXPECT_EQ(VertexTail(merged, k), first_colour.at(PointOf(merged, k))) << "vertex " << k;
    }
}

struct DistanceCase {
    const char* Name;
    const wchar_t* Text;
    // Compared as a piece of the summary line, so it holds the text as typed and the distance made
    // of it, in the program's own wording.
    const char* Shown;  // the summary's settings
    // Neighbours in the chain are 2 apart. Distances 0.1 and 1 join nothing and leave 3. Distance
    // 2 joins the second to the first, since an equal distance counts, while the third is 4 away
    // from the first and stays, leaving 2. Distance 500 leaves 1. The text 4294967297 is 2 to the
    // 32nd plus 1, hence 1.
    size_t Vertices;    // of the chain 0, 2, 4 with the midpoint off
};

class DistanceInSummary : public testing::TestWithParam<DistanceCase> {};

// The summary says what distance the module made of the text, and the weld
// agrees with it.
TEST_P(DistanceInSummary, ShowsTheTextAndTheDistanceItGives) {
    TempFolder temp;
    const std::wstring chain = temp.Write(L"chain.obj", "v 0 0 0\nv 2 0 0\nv 4 0 0\nf 1 2 3\n");
    const Outcome o = RunStandIn({L"--distance", GetParam().Text, L"--middle-point", L"off", chain});
    ASSERT_EQ(o.Exit, 0u) << Shown(o);
    // The comma after the count is part of the match, so an expected 3 is not satisfied by a
    // number that merely begins with 3.
    EXPECT_TRUE(Has(o.Out, std::string(GetParam().Shown) + ", Middle point off; vertices 3 -> " +
                               std::to_string(GetParam().Vertices) + ","))
        << o.Out;
}

INSTANTIATE_TEST_SUITE_P(
    StandIn, DistanceInSummary,
    testing::Values(DistanceCase{"HalfIsATenth", L"0.5", "distance \"0.5\" -> 0.1", 3},
                    DistanceCase{"FractionIsCut", L"2.5", "distance \"2.5\" -> 2", 2},
                    DistanceCase{"WrapsAround", L"4294967297", "distance \"4294967297\" -> 1", 3},
                    DistanceCase{"Clamped", L"750", "distance \"750\" -> 500", 1}),
    [](const testing::TestParamInfo<DistanceCase>& info) { return info.param.Name; });

// Attributes of the file survive the weld: each vertex keeps the colour of
// its first copy, and every other OBJ line (materials, groups, objects,
// texture coordinates, normals, smoothing) is written where it stood.
TEST(StandIn, ObjAttributesSurviveTheWeld) {
    TempFolder temp;
    // Vertices 3 and 4 share one place and so do 1 and 6, each pair with different colours, so 6
    // vertices become 4 and it is visible whose colour survived. The other corners are 1 apart,
    // well beyond the distance used.
    const std::string fixture =
        "# two triangles of a square, each with corners of its own\n"
        "mtllib square.mtl\n"
        "o square\n"
        "v 0 0 0 1 0 0\n"
        "v 1 0 0 0 1 0\n"
        "v 1 1 0 0 0 1\n"
        "v 1 1 0 0.5 0.5 0.5\n"
        "v 0 1 0 1 1 0\n"
        "v 0 0 0 0 1 1\n"
        "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
        "vn 0 0 1\n"
        "g lower\nusemtl red\ns 1\n"
        "f 1/1/1 2/2/1 3/3/1\n"
        "g upper\nusemtl blue\ns off\n"
        "f 4/3/1 5/4/1 6/1/1\n";
    const std::wstring input = temp.Write(L"square.obj", fixture);
    const std::wstring output = temp.File(L"welded.obj");
    const Outcome o = RunStandIn({L"--distance", L"0.5", L"--middle-point", L"off", L"-o", output, input});
    ASSERT_EQ(o.Exit, 0u) << Shown(o);
    EXPECT_TRUE(Has(o.Out, "vertices 6 -> 4, faces 2 -> 2")) << o.Out;

    const std::string text = ReadBack(output);
    for (const char* line : {"mtllib square.mtl\n", "o square\n", "vt 0 1\n", "vn 0 0 1\n", "g lower\n",
                             "usemtl red\n", "s 1\n", "g upper\n", "usemtl blue\n", "s off\n"}) {
        EXPECT_TRUE(Has(text, line)) << line << " in\n" << text;
    }
    const MeshFile welded = ReadMeshFile(output);
    ASSERT_EQ(welded.VertexCount(), 4u);
    // Welded vertices 0 and 2 are the file's vertices 0 and 2, the first of their pairs. Their
    // tails must equal those of the input, not those of the removed copies 5 and 3.
    EXPECT_EQ(VertexTail(welded, 0), VertexTail(ReadMeshFile(input), 0)) << "the first copy's colour";
    EXPECT_EQ(VertexTail(welded, 2), VertexTail(ReadMeshFile(input), 2));
    // The welding renumbers vertices but not texture coordinates or normals, so the expected
    // values are simply those of the f lines less one: 1, 2, 3 and 3, 4, 1. The vertex corners 4,
    // 5, 6 of the second face turn into 2, 3, 0, since 4 joined 3, 5 moved up and 6 joined 1.
    EXPECT_EQ(welded.Obj.CornerTexcoord, (std::vector<int32_t>{0, 1, 2, 2, 3, 0}));
    EXPECT_EQ(welded.Obj.CornerNormal, (std::vector<int32_t>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(welded.Triangles, (std::vector<int32_t>{0, 1, 2, 2, 3, 0}));
}

TEST(StandIn, PlyPropertiesOfTheSurvivorsAreKept) {
    TempFolder temp;
    // The red value differs for every vertex, which makes the survivors recognisable: 13 and 15
    // belong to the second copies and disappear. The flags 7 and 8 after the index lists show that
    // the properties of faces are carried along too.
    const std::string fixture =
        "ply\nformat ascii 1.0\nelement vertex 6\nproperty float x\nproperty float y\nproperty float z\n"
        "property uchar red\nelement face 2\nproperty list uchar int vertex_indices\nproperty uchar flags\n"
        "end_header\n"
        "0 0 0 10\n1 0 0 11\n1 1 0 12\n1 1 0 13\n0 1 0 14\n0 0 0 15\n"
        "3 0 1 2 7\n3 3 4 5 8\n";
    const std::wstring input = temp.Write(L"square.ply", fixture);
    const std::wstring output = temp.File(L"welded.ply");
    const Outcome o = RunStandIn({L"--distance", L"0.5", L"-o", output, input});
    ASSERT_EQ(o.Exit, 0u) << Shown(o);
    EXPECT_TRUE(Has(o.Out, "vertices 6 -> 4, faces 2 -> 2")) << o.Out;
    // The whole file is compared, so the header's counts, the order of the properties and the
    // number format must all hold. The second face 3 4 5 becomes 2 3 0, because file vertex 4 is
    // now at place 3.
    EXPECT_EQ(ReadBack(output),
              "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
              "property uchar red\nelement face 2\nproperty list uchar int vertex_indices\nproperty uchar flags\n"
              "end_header\n"
              "0 0 0 10\n1 0 0 11\n1 1 0 12\n0 1 0 14\n"
              "3 0 1 2 7\n3 2 3 0 8\n");
}

// A concave polygon of k corners is k - 2 triangles in the summary and in
// the output: a star of 12 points (24 corners) gives 22.
TEST(StandIn, ConcavePolygonsKeepEveryTriangle) {
    std::string star;
    // Corners alternate between radius 10 and radius 4, which makes every second one concave. The
    // closest pair, two neighbouring inner corners 30 degrees apart, is about 2.07 apart, so
    // distance 1 welds nothing and the counts show the splitting alone.
    for (int k = 0; k < 24; ++k) {
        const double angle = 6.283185307179586 * k / 24;
        const double radius = k % 2 == 0 ? 10.0 : 4.0;
        star += "v " + std::to_string(radius * std::cos(angle)) + " " + std::to_string(radius * std::sin(angle)) +
                " 0\n";
    }
    star += "f";
    // OBJ counts vertices from 1, so the single polygon names 1 to 24.
    for (int k = 1; k <= 24; ++k) star += " " + std::to_string(k);
    star += "\n";
    TempFolder temp;
    const std::wstring input = temp.Write(L"star.obj", star);
    const std::wstring output = temp.File(L"star-welded.obj");
    const Outcome o = RunStandIn({L"--distance", L"1", L"-o", output, input});
    ASSERT_EQ(o.Exit, 0u) << Shown(o);
    EXPECT_TRUE(Has(o.Out, "24 vertices, 22 faces from 1 polygons")) << o.Out;
    EXPECT_TRUE(Has(o.Out, "vertices 24 -> 24, faces 22 -> 22, polygons split 1,")) << o.Out;
    EXPECT_EQ(ReadMeshFile(output).TriangleCount(), 22u);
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
        EXPECT_TRUE(Has(o.Out, "vertices 960 -> 162, faces 320 -> 320")) << o.Out;
        const std::string bytes = ReadBack(output);
        // An ASCII STL starts with the word solid, and the binary output must not, because a
        // reader could take it for text.
        EXPECT_EQ(bytes.compare(0, 5, "solid") == 0, ascii);
        const MeshFile back = ReadMeshFile(output);
        const MeshFile soup = LoadSample(L"icosphere-soup.stl");
        ASSERT_EQ(back.TriangleCount(), 320u);
        // STL stores no shared vertices, so the output is a soup again and its indices tell
        // nothing about the weld. The positions are compared corner by corner instead, which also
        // fixes the order of the faces and their winding. The match is exact in both formats, so
        // the ASCII numbers must carry enough digits.
        for (size_t corner = 0; corner < back.Triangles.size(); ++corner) {
            EXPECT_EQ(PointOf(back, size_t(back.Triangles[corner])), PointOf(soup, size_t(soup.Triangles[corner])))
                << "corner " << corner;
        }
    }
}

TEST(StandIn, SelectionsLimitTheWeld) {
    // The cube soup's corners at z = 10 hold 18 copies; welded they are 4.
    const MeshFile cube = LoadSample(L"cube-soup.stl");
    size_t top_copies = 0;
    std::string top_list;
    for (size_t k = 0; k < cube.VertexCount(); ++k) {
        // An exact comparison is enough, as the sample's corners lie at 0 or 10. The indices
        // collected here give the list file the same vertices that the box selects by position.
        if (cube.Positions[k * 3 + 2] == 10) {
            ++top_copies;
            top_list += std::to_string(k) + "\n";
        }
    }
    ASSERT_EQ(top_copies, 18u);
    // Of the 18 copies 4 remain, so 14 go and 36 becomes 22. Copies of the bottom corners are not
    // selected and must stay apart although they coincide.
    const std::string expected = "vertices 36 -> " + std::to_string(36 - (top_copies - 4)) + ",";
    TempFolder temp;
    const std::wstring list = temp.Write(L"top.txt", "# the top corners\n" + top_list);
    // The box reaches from 9 to 11 in z, so it takes the upper face and leaves out the lower one.
    // Its negative numbers also show that a value beginning with a minus sign is read as a value
    // and not as an option.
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
        // The value 2.5 is the mean of the moved point 1 and the newcomer 4. The mean of all three
        // original points would be 2, so this also pins down that averaging goes pair by pair, in
        // order.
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
        EXPECT_EQ(ReadMeshFile(output).Positions, c.Positions);
    }
}

// A fan of four triangles around a centre whose rim vertices 1 and 2 lie
// 0.05 apart: welded at 0.1, the triangle between them loses a corner.
const char kFanWithSliver[] =
    "v 0 0 0\nv 1 0 0\nv 1 0.05 0\nv 0 1 0\nv -1 0 0\n"
    "f 1 2 3\nf 1 3 4\nf 1 4 5\nf 2 4 5\n";

TEST(StandIn, DropDegenerateRemovesOnlyCollapsedFacesAndCountsThem) {
    TempFolder temp;
    const std::wstring input = temp.Write(L"fan.obj", kFanWithSliver);
    const struct {
        const char* Name;
        bool Drop;
        const char* Summary;
        size_t Faces;
    } cases[] = {
        {"kept by default", false, "vertices 5 -> 4, faces 4 -> 4 (1 with joined corners), polygons split 0, "
                                   "bound records 5 -> 4, faces dropped 0", 4},
        {"dropped when asked", true, "vertices 5 -> 4, faces 4 -> 3, polygons split 0, bound records 5 -> 4, "
                                     "faces dropped 1", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::wstring output = temp.File(c.Drop ? L"dropped.obj" : L"kept.obj");
        std::vector<std::wstring> args = {L"--distance", L"0.1", L"--middle-point", L"off", L"-o", output, input};
        if (c.Drop) args.push_back(L"--drop-degenerate");
        const Outcome o = RunStandIn(args);
        ASSERT_EQ(o.Exit, 0u) << Shown(o);
        EXPECT_TRUE(Has(o.Out, c.Summary)) << o.Out;
        const MeshFile welded = ReadMeshFile(output);
        ASSERT_EQ(welded.TriangleCount(), c.Faces);
        // Vertex 2 joins vertex 1 and the later ones move up by one. Face 0 1 2 becomes 0 1 1 and
        // is dropped, and the other three become 0 1 2, 0 2 3 and 1 2 3. They keep their order and
        // winding.
        if (c.Drop) {
            EXPECT_EQ(welded.Triangles, (std::vector<int32_t>{0, 1, 2, 0, 2, 3, 1, 2, 3}));
        }
    }
}

// A run that did not weld writes nothing (an output that was there stays as
// it was) and does not exit 0.
TEST(StandIn, FailedAndCancelledRunsWriteNothing) {
    TempFolder temp;
    const std::wstring cube = Sample(L"cube-soup.stl");
    const struct {
        const char* Name;
        std::vector<std::wstring> Options;
        const char* Message;
    } cases[] = {
        {"cancelled dialog", {L"--cancel"}, "handed nothing back (the dialog was cancelled); nothing written"},
        {"not the points mode", {L"--mode", L"0"}, "the plug-in's command failed (ExecFunction returned 0); nothing written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // One output does not exist and the other does, because a run that fails must neither
        // create the first nor touch the second. The existing file is written anew for each case,
        // so damage from one case cannot hide in the next.
        const std::wstring fresh = temp.File(L"fresh.obj");
        const std::wstring existing = temp.Write(L"existing.obj", "what was there");
        for (const std::wstring& output : {fresh, existing}) {
            std::vector<std::wstring> args = c.Options;
            args.insert(args.end(), {L"-o", output, cube});
            const Outcome o = RunStandIn(args);
            EXPECT_EQ(o.Exit, 1u) << Shown(o);
            EXPECT_TRUE(Has(o.Err, c.Message)) << Shown(o);
            EXPECT_FALSE(Has(o.Out, "wrote:")) << o.Out;
        }
        EXPECT_FALSE(Exists(fresh));
        EXPECT_EQ(ReadBack(existing), "what was there");
    }
}

struct SameFileCase {
    const char* Name;
    // A plain function pointer, so the lambdas in the list below cannot capture anything and get
    // all they need as arguments. It is called while the test runs, when the folder and the input
    // exist, so it may ask for a short name or create a link.
    std::wstring (*Spelling)(const std::wstring& folder, const std::wstring& input);
};

class OutputNamingTheInput : public testing::TestWithParam<SameFileCase> {};

// -o naming the input, under any spelling, is refused before the plug-in
// runs, and the input stays as it was; --overwrite lets it be replaced.
TEST_P(OutputNamingTheInput, IsRefusedUnlessOverwriteIsGiven) {
    TempFolder temp;
    // The space in the name gives it a short form that differs from the long one where the file
    // system makes short names. The folder sub is needed for the spelling that goes through it and
    // back.
    const std::wstring input = temp.Copy(Sample(L"cube-soup.stl"), L"My Cube.stl");
    temp.Folder(L"sub");
    const std::wstring output = GetParam().Spelling(temp.Path(), input);
    // Kept in memory, because the second run replaces the file that the first one must leave
    // alone.
    const std::string before = ReadBack(input);
    const Outcome refused = RunStandIn({L"-o", output, input});
    EXPECT_EQ(refused.Exit, 5u) << Shown(refused);
    EXPECT_TRUE(Has(refused.Err, Utf8(output) + ": is the input file")) << Shown(refused);
    EXPECT_FALSE(Has(refused.Out, "dialog:")) << "refused before the run: " << refused.Out;
    EXPECT_EQ(ReadBack(input), before);

    const Outcome replaced = RunStandIn({L"--overwrite", L"-o", output, input});
    ASSERT_EQ(replaced.Exit, 0u) << Shown(replaced);
    EXPECT_EQ(ReadMeshFile(input).TriangleCount(), 12u);
    // The size of a binary STL follows from its number of triangles alone: 84 bytes and 50 for
    // each, so 684 for the 12 of this cube. The weld removes no face, so the size cannot change.
    EXPECT_EQ(ReadBack(input).size(), before.size()) << "STL stays a soup of the same size";
}

INSTANTIATE_TEST_SUITE_P(
    StandIn, OutputNamingTheInput,
    testing::Values(
        SameFileCase{"SamePath", [](const std::wstring&, const std::wstring& input) { return input; }},
        SameFileCase{"OtherLetterCase",
                     [](const std::wstring& folder, const std::wstring&) { return folder + L"\\MY CUBE.STL"; }},
        SameFileCase{"DetourThroughParent",
                     [](const std::wstring& folder, const std::wstring&) { return folder + L"\\sub\\..\\My Cube.stl"; }},
        SameFileCase{"ShortName",
                     [](const std::wstring&, const std::wstring& input) {
                         wchar_t name[MAX_PATH] = {};
                         GetShortPathNameW(input.c_str(), name, MAX_PATH);
                         return std::wstring(name);
                     }},
        SameFileCase{"HardLink",
                     [](const std::wstring& folder, const std::wstring& input) {
                         const std::wstring link = folder + L"\\linked.stl";
                         CreateHardLinkW(link.c_str(), input.c_str(), nullptr);
                         return link;
                     }}),
    [](const testing::TestParamInfo<SameFileCase>& info) { return info.param.Name; });

TEST(StandIn, UnwritableOutputIsFoundBeforeTheMerge) {
    TempFolder temp;
    const std::wstring cube = Sample(L"cube-soup.stl");
    // Exit code 5 and the missing "mesh:" and "dialog:" lines together fix the order of work: the
    // output is checked before the mesh is read, so nobody waits for a merge whose result has
    // nowhere to go.
    const struct {
        const char* Name;
        std::wstring Output;
        const char* Message;
    } cases[] = {
        {"missing folder", temp.File(L"no-such-folder") + L"\\out.obj", "does not exist"},
        {"a folder", temp.Folder(L"out.obj"), "is a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const Outcome o = RunStandIn({L"-o", c.Output, cube});
        EXPECT_EQ(o.Exit, 5u) << Shown(o);
        EXPECT_TRUE(Has(o.Err, Utf8(c.Output) + ": ")) << Shown(o);
        EXPECT_TRUE(Has(o.Err, c.Message)) << Shown(o);
        EXPECT_FALSE(Has(o.Out, "dialog:")) << "found before the run: " << o.Out;
        EXPECT_FALSE(Has(o.Out, "mesh:")) << "found before the mesh was read: " << o.Out;
    }
}

TEST(StandIn, RelativePathsAreTakenFromTheCallersFolder) {
    TempFolder temp;
    temp.Copy(Sample(L"cube-soup.stl"), L"cube.stl");
    const std::wstring output = temp.File(L"welded.obj");
    // Both names are relative to the child's working folder, which is not the test's own. The
    // result is therefore looked up by its full path.
    const Outcome o = RunStandIn({L"-o", L"welded.obj", L"cube.stl"}, InFolder(temp.Path()));
    ASSERT_EQ(o.Exit, 0u) << Shown(o);
    EXPECT_EQ(ReadMeshFile(output).VertexCount(), 8u);
}

// Several files in one run: one module load, a summary per file, the bad
// file named and counted, the others written.
TEST(StandIn, SeveralFilesInOneRunWithOneBadFile) {
    TempFolder temp;
    const std::wstring stl = temp.Copy(Sample(L"cube-soup.stl"), L"a.stl");
    const std::wstring obj = temp.Copy(Sample(L"cube-colours.obj"), L"b.obj");
    // The header announces two vertices without any coordinates and no faces, so this file has to
    // be refused with the code for an unreadable mesh, 3, while its neighbours go through.
    const std::wstring bad = temp.Write(L"c.ply", "ply\nformat ascii 1.0\nelement vertex 2\nend_header\n");
    // A single triangle with corners at least 10 apart. Distance 1 joins nothing, so its three
    // vertices must come through unchanged. It stands after the bad file and shows that the run
    // goes on.
    const std::wstring ply = temp.Write(L"d.ply",
                                        "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                                        "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
                                        "end_header\n0 0 0\n10 0 0\n0 10 0\n3 0 1 2\n");
    const std::wstring out = temp.Folder(L"out");
    const Outcome o = RunStandIn({stl, obj, bad, ply, L"--out-dir", out, L"--distance", L"1"});
    EXPECT_EQ(o.Exit, 3u) << Shown(o);
    size_t summaries = 0;
    // Counts occurrences by searching on from one place past the last hit. Three summaries mean
    // one for each file that was done and none for the bad one.
    for (size_t at = o.Out.find("summary: "); at != std::string::npos; at = o.Out.find("summary: ", at + 1)) {
        ++summaries;
    }
    EXPECT_EQ(summaries, 3u) << o.Out;
    size_t loads = 0;
    for (size_t at = o.Out.find("plug-in: "); at != std::string::npos; at = o.Out.find("plug-in: ", at + 1)) {
        ++loads;
    }
    EXPECT_EQ(loads, 1u) << "one module load: " << o.Out;
    EXPECT_TRUE(Has(o.Err, Utf8(bad))) << Shown(o);
    EXPECT_TRUE(Has(o.Out, "files: 3 done, 1 failed")) << o.Out;
    EXPECT_EQ(ReadMeshFile(out + L"\\a.stl").TriangleCount(), 12u);
    EXPECT_EQ(ReadMeshFile(out + L"\\b.obj").VertexCount(), 8u);
    EXPECT_EQ(ReadMeshFile(out + L"\\d.ply").VertexCount(), 3u);
    EXPECT_FALSE(Exists(out + L"\\c.ply"));
}

// Two files failing differently: the run's code is the first failure's,
// whichever comes first, and every good file is still written.
TEST(StandIn, SeveralFilesTheFirstFailureGivesTheCode) {
    // The same two failures in both orders. If the code were the highest, or that of the last
    // failure, one of the two cases would still pass but not both.
    const struct {
        const char* Name;
        bool BadMeshFirst;
        DWORD Exit;
    } cases[] = {{"unreadable mesh, then an unwritable output", true, 3},
                 {"unwritable output, then an unreadable mesh", false, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TempFolder temp;
        const std::wstring good = temp.Copy(Sample(L"cube-soup.stl"), L"good.stl");
        const std::wstring bad = temp.Write(L"bad.stl", std::string(200, 'g'));
        const std::wstring blocked = temp.Copy(Sample(L"cube-soup.stl"), L"blocked.stl");
        const std::wstring out = temp.Folder(L"out");
        temp.Folder(L"out\\blocked.stl");  // the output's name is taken by a folder
        std::vector<std::wstring> args = {good};
        if (c.BadMeshFirst) {
            args.insert(args.end(), {bad, blocked});
        } else {
            args.insert(args.end(), {blocked, bad});
        }
        args.insert(args.end(), {L"--out-dir", out, L"--distance", L"1"});
        const Outcome o = RunStandIn(args);
        EXPECT_EQ(o.Exit, c.Exit) << Shown(o);
        EXPECT_TRUE(Has(o.Out, "files: 1 done, 2 failed")) << o.Out;
        EXPECT_EQ(ReadMeshFile(out + L"\\good.stl").TriangleCount(), 12u);
        // The name blocked.stl in this set is the folder that was put there, not a result. No
        // temporary file and no bad.stl may stand beside it.
        EXPECT_EQ(NamesIn(out), (std::set<std::wstring>{L"good.stl", L"blocked.stl"}));
    }
}

// --out-dir names a folder to fill: made when missing, with the folders
// above it, as mkdir -p would.
TEST(StandIn, OutDirIsMadeWithTheFoldersAboveIt) {
    TempFolder temp;
    const std::wstring stl = temp.Copy(Sample(L"cube-soup.stl"), L"a.stl");
    const std::wstring obj = temp.Copy(Sample(L"cube-colours.obj"), L"b.obj");
    // Registered from the outermost folder inwards, because the clean-up runs backwards and must
    // empty a folder before it can remove it. The two result files are registered last, after the
    // run, for the same reason.
    temp.File(L"made");  // none of them exists yet; named for the clean-up
    temp.File(L"made\\deeper");
    const std::wstring out = temp.File(L"made\\deeper\\welded");
    // The folder is given as a relative path with forward slashes and one at the end, so the
    // program has to accept the Unix spelling as well.
    const Outcome o = RunStandIn({stl, obj, L"--out-dir", L"made/deeper/welded/", L"--distance", L"1"},
                                 InFolder(temp.Path()));
    ASSERT_EQ(o.Exit, 0u) << Shown(o);
    temp.File(L"made\\deeper\\welded\\a.stl");
    temp.File(L"made\\deeper\\welded\\b.obj");
    EXPECT_EQ(ReadMeshFile(out + L"\\a.stl").TriangleCount(), 12u);
    EXPECT_EQ(ReadMeshFile(out + L"\\b.obj").VertexCount(), 8u);
}

// Dropping every face leaves a file the program itself would refuse to read:
// written as asked, but said plainly.
TEST(StandIn, DropDegenerateWarnsWhenNoFaceIsLeft) {
    TempFolder temp;
    const std::wstring input = temp.Write(L"fan.obj", kFanWithSliver);
    const std::wstring output = temp.File(L"nothing.obj");
    // Every vertex of the fan lies within 500 of the others, so all five become one and all four
    // faces collapse. The exit code is still 0: an empty result was asked for, and the message is
    // a warning on the error stream.
    const Outcome o = RunStandIn({L"--distance", L"500", L"--drop-degenerate", L"-o", output, input});
    ASSERT_EQ(o.Exit, 0u) << Shown(o);
    EXPECT_TRUE(Has(o.Err, Utf8(input) + ": warning: --drop-degenerate dropped all 4 faces")) << Shown(o);
    EXPECT_TRUE(Has(o.Out, "vertices 5 -> 1, faces 4 -> 0, polygons split 0, bound records 5 -> 1, faces dropped 4"))
        << o.Out;
    EXPECT_TRUE(Exists(output));

    // Writes over the result of the first run without --overwrite, which an ordinary output does
    // not need. Three faces are left this time, so there must be no warning.
    const Outcome some_left = RunStandIn({L"--distance", L"0.1", L"--drop-degenerate", L"-o", output, input});
    ASSERT_EQ(some_left.Exit, 0u) << Shown(some_left);
    EXPECT_FALSE(Has(some_left.Err, "warning")) << Shown(some_left);
}

// The top-level visible window of process id that holds the distance box:
// the module's parameters dialog, as a person at the desk sees it.
struct DialogSearch {
    // Process is what the search is given and Found is what it brings back; null means that no
    // window matched.
    DWORD Process;
    HWND Found;
};

// Called by EnumWindows for each top-level window. All three conditions are needed: other programs
// have windows too, a dialog may exist before it is shown, and the module's message boxes belong
// to the same process but have no distance box. Returning FALSE ends the search at the first
// match.
BOOL CALLBACK MatchParametersDialog(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<DialogSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->Process && IsWindowVisible(window) && modeller_side::DistanceBox(window) != nullptr) {
        search->Found = window;
        return FALSE;
    }
    return TRUE;
}

// EnumWindows also reports FALSE when the callback stopped it, so its return value does not tell
// whether something was found. Only search.Found does.
HWND ParametersDialogOf(DWORD process_id) {
    DialogSearch search = {process_id, nullptr};
    EnumWindows(MatchParametersDialog, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

// With --interactive the summary shows what the person typed and ticked, not
// the command line's defaults. (--quiet-boxes closes the module's box of
// the result, which would otherwise wait for the person.)
TEST(StandIn, InteractiveSummaryShowsTheSettingsAnswered) {
    TempFolder temp;
    const std::wstring output = temp.File(L"cube.obj");
    bool answered = false;
    Start start;
    start.Meanwhile = [&answered](const PROCESS_INFORMATION& process) {
        // Waits for the dialog to come up, or for the program to end first;
        // bounded, whatever happens.
        for (int k = 0; k < 3000 && !answered; ++k) {
            HWND dialog = ParametersDialogOf(process.dwProcessId);
            if (dialog != nullptr) {
                modeller_side::DialogAnswer answer;
                // The answer differs from the defaults, distance 5 and Middle point on, in both
                // settings, so the summary can show them only if they were read back from the
                // dialog. 7 is still below the cube's edge of 10, hence the usual 8 vertices.
                answer.SetDistance = true;
                answer.DistanceText = "7";
                answer.MiddlePoint = 0;
                answered = modeller_side::AnswerDialog(dialog, answer);
                break;
            }
            if (WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0) break;
        }
        // Without an answer the dialog would stay open and RunStandIn would sit out its full 60
        // seconds, so the program is ended here.
        if (!answered) TerminateProcess(process.hProcess, 99);
    };
    const Outcome o = RunStandIn({L"--interactive", L"--quiet-boxes", L"-o", output, Sample(L"cube-soup.stl")}, start);
    ASSERT_TRUE(answered) << "the parameters dialog did not come up within 30 s, or did not take the answer\n"
                          << Shown(o);
    ASSERT_EQ(o.Exit, 0u) << Shown(o);
    EXPECT_TRUE(Has(o.Out, "summary: " + Utf8(Sample(L"cube-soup.stl")) +
                               ": distance \"7\" -> 7, Middle point off (answered in the dialog); vertices 36 -> 8"))
        << o.Out;
}

struct BadName {
    const char* Name;
    std::wstring File;    // relative to the folder the program runs in
    const char* Reason;   // a part of the message, for input and output alike
};

// Googletest finds this by the argument's type, so it has to stay in the same namespace as
// BadName. Without it a failing case would print the struct as raw bytes.
void PrintTo(const BadName& c, std::ostream* os) { *os << c.Name; }

class NamesWindowsCannotUse : public testing::TestWithParam<BadName> {};

// Names a Linux file may have but a Windows program cannot use as given: as
// an input and as an output, the name and the reason are said, and nothing
// else is tried (no "the file is empty" from a device, no "File not found").
TEST_P(NamesWindowsCannotUse, AreNamedWithTheReason) {
    const BadName& c = GetParam();
    TempFolder temp;
    temp.Copy(Sample(L"cube-soup.stl"), L"cube.stl");
    const std::string name = Utf8(c.File);
    // The run happens inside the test's folder because the names are relative; a full path in
    // front would change what is being tested. With --no-weld no plug-in takes part, so the name
    // is the only thing that can fail.
    const Outcome input = RunStandIn({L"--no-weld", L"-o", L"out.obj", c.File}, InFolder(temp.Path()));
    EXPECT_EQ(input.Exit, 3u) << Shown(input);
    EXPECT_TRUE(Has(input.Err, "cnp-standin: " + name + ": ")) << Shown(input);
    EXPECT_TRUE(Has(input.Err, c.Reason)) << Shown(input);

    const Outcome output = RunStandIn({L"--no-weld", L"-o", c.File, L"cube.stl"}, InFolder(temp.Path()));
    EXPECT_EQ(output.Exit, 5u) << Shown(output);
    EXPECT_TRUE(Has(output.Err, "cnp-standin: " + name + ": ")) << Shown(output);
    EXPECT_TRUE(Has(output.Err, c.Reason)) << Shown(output);
    // Checked after both runs: neither out.obj from the first nor anything under the bad name, or
    // a shortened form of it, may have appeared.
    EXPECT_EQ(NamesIn(temp.Path()), std::set<std::wstring>{L"cube.stl"}) << "nothing written, nothing left";
}

INSTANTIATE_TEST_SUITE_P(
    StandIn, NamesWindowsCannotUse,
    testing::Values(BadName{"Aux", L"aux.stl", "AUX is a device name that Windows reserves"},
                    BadName{"Nul", L"nul.obj", "NUL is a device name"},
                    BadName{"Con", L"con.obj", "CON is a device name"},
                    BadName{"Com1", L"com1.obj", "COM1 is a device name"},
                    BadName{"QuestionMark", L"a?b.obj", "holds ?, which Windows file names cannot hold"},
                    BadName{"Star", L"a*b.obj", "holds *"},
                    BadName{"Quote", L"a\"b.obj", "holds \""},
                    BadName{"Bar", L"a|b.obj", "holds |"},
                    BadName{"Less", L"a<b.obj", "holds <"},
                    BadName{"Greater", L"a>b.obj", "holds >"},
                    BadName{"Tab", L"a\tb.obj", "holds a tab"},
                    BadName{"TrailingSpace", L"cube.obj ", "ends in a space, which Windows drops"},
                    BadName{"Backslash", L"a\\b.obj", "a backslash separates folders for this Windows program"}),
    [](const testing::TestParamInfo<BadName>& info) { return info.param.Name; });

// The temporary file beside an output has a name 26 bytes longer.
TEST(StandIn, OutputNameTooLongForItsTemporaryFile) {
    TempFolder temp;
    // 226 letters and .obj make 230. The temporary name adds a dot in front, .cnp-, 16 digits and
    // .tmp, which is 26 more. That gives 256, one above the 255 that common file systems allow for
    // a name, though the output's own name would fit.
    const std::wstring name = std::wstring(226, L'x') + L".obj";
    const Outcome o = RunStandIn({L"--no-weld", L"-o", temp.File(name), Sample(L"cube-soup.stl")});
    EXPECT_EQ(o.Exit, 5u) << Shown(o);
    EXPECT_TRUE(Has(o.Err, "the file name is 230 bytes long: its temporary file")) << Shown(o);
    EXPECT_FALSE(Has(o.Out, "mesh:")) << "refused before the mesh was read: " << o.Out;
}

// A read-only output is a file someone meant to keep: refused before the
// run unless --overwrite, and then replaced.
TEST(StandIn, ReadOnlyOutputIsReplacedOnlyWithOverwrite) {
    TempFolder temp;
    const std::wstring output = temp.Write(L"kept.obj", "keep me\n");
    ASSERT_TRUE(SetFileAttributesW(output.c_str(), FILE_ATTRIBUTE_READONLY));
    const Outcome refused = RunStandIn({L"-o", output, Sample(L"cube-soup.stl")});
    EXPECT_EQ(refused.Exit, 5u) << Shown(refused);
    EXPECT_TRUE(Has(refused.Err, Utf8(output) + ": is read-only; nothing was done. Give --overwrite")) << Shown(refused);
    EXPECT_FALSE(Has(refused.Out, "dialog:")) << "refused before the run: " << refused.Out;
    EXPECT_EQ(ReadBack(output), "keep me\n");

    // The same file and options with --overwrite added. The listing afterwards must show the
    // output alone, and the attribute is cleared because the replaced file may be read-only again
    // and could then not be deleted.
    const Outcome replaced = RunStandIn({L"--overwrite", L"-o", output, Sample(L"cube-soup.stl")});
    ASSERT_EQ(replaced.Exit, 0u) << Shown(replaced);
    EXPECT_EQ(ReadMeshFile(output).VertexCount(), 8u);
    EXPECT_EQ(NamesIn(temp.Path()), std::set<std::wstring>{L"kept.obj"});
    SetFileAttributesW(output.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(StandIn, NoWeldWritesTheFileBack) {
    TempFolder temp;
    const std::wstring output = temp.File(L"same.stl");
    const Outcome o = RunStandIn({L"--no-weld", L"-o", output, Sample(L"cube-soup.stl")});
    ASSERT_EQ(o.Exit, 0u) << Shown(o);
    EXPECT_FALSE(Has(o.Out, "plug-in:")) << o.Out;
    EXPECT_TRUE(Has(o.Out, "weld skipped (--no-weld); vertices 36 -> 36")) << o.Out;
    // Equal bytes mean that the header and the data after each triangle's corners are kept too,
    // not just the geometry.
    EXPECT_EQ(ReadBack(output), ReadBack(Sample(L"cube-soup.stl"))) << "binary STL comes back byte for byte";
}

TEST(StandIn, NonAsciiFileNames) {
    TempFolder temp;
    // The mesh, the plug-in and the output all have Cyrillic names, so each path has to survive
    // the whole way as wide characters. A conversion to the system's code page at any step could
    // lose letters and the file would not be found.
    const std::wstring mesh = temp.Copy(Sample(L"cube-soup.stl"), L"кубик сетка.stl");
    const std::wstring plugin = temp.Copy(BinFolder() + L"\\Connect near points.dll", L"модуль соединения.dll");
    const std::wstring output = temp.File(L"результат.obj");
    const Outcome o = RunStandIn({L"--plugin", plugin, L"--distance", L"1", L"-o", output, mesh});
    ASSERT_EQ(o.Exit, 0u) << Shown(o);
    EXPECT_TRUE(Has(o.Out, "кубик сетка.stl: 36 vertices")) << o.Out;
    EXPECT_EQ(ReadMeshFile(output).VertexCount(), 8u);
}

TEST(StandIn, RefusedRunsAndBadInputsEndWithAReasonAndAnExitCode) {
    TempFolder temp;
    const std::wstring no_faces = temp.Write(L"points.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n");
    const std::wstring garbage = temp.Write(L"garbage.stl", std::string(200, 'g'));
    const std::wstring fake_dll = temp.Write(L"fake.dll", "this is not a program");
    const std::wstring folder_stl = temp.Folder(L"folder.stl");
    const std::wstring folder_dll = temp.Folder(L"folder.dll");
    const std::wstring bad_list = temp.Write(L"list.txt", "0 1 36\n");
    const std::wstring cube = Sample(L"cube-soup.stl");
    const std::wstring bin = BinFolder();
    const std::wstring missing = temp.File(L"missing.stl");
    temp.Folder(L"sub");
    // Has the sample's own file name, so the two collide under --out-dir in two ways: with a third
    // folder both results would have one path, and with the folder sub the first result would land
    // on the second input. Both cases must be refused before anything is written.
    const std::wstring same_name = temp.Copy(cube, L"sub\\cube-soup.stl");

    const struct {
        const char* Name;
        std::vector<std::wstring> Args;
        // The codes group the causes: 1 for a plug-in run that failed, 2 for the command line, 3
        // for a mesh or selection that cannot be used, 4 for the plug-in file and 5 for an output.
        DWORD Exit;
        // Texts that the plug-in shows in its message boxes are repeated on standard output, while
        // the program's own complaints go to standard error, so each case says where to look.
        const char* Stream;  // "out" or "err"
        std::string Text;
    } cases[] = {
        {"no mesh named", {L"--distance", L"1"}, 2, "err", "no mesh file given"},
        {"unknown option", {L"--weld", cube}, 2, "err", "unknown option --weld"},
        {"bad middle-point value", {L"--middle-point", L"yes", cube}, 2, "err", "on or off"},
        {"box with too few numbers", {cube, L"--select-box", L"1", L"2"}, 2, "err", "needs 6 values"},
        {"missing mesh", {missing}, 3, "err", Utf8(missing) + ": no such file"},
        {"a folder as the mesh", {folder_stl}, 3, "err", Utf8(folder_stl) + ": is a folder, not a file"},
        {"not an STL file", {garbage}, 3, "err", Utf8(garbage)},
        {"mesh without faces", {no_faces}, 3, "err", "the mesh has no faces (3 vertices)"},
        {"selection list past the mesh", {L"--select-list", bad_list, cube}, 3, "err", "vertex 36 does not exist"},
        {"missing plug-in", {L"--plugin", temp.File(L"missing.dll"), cube}, 4, "err", "cannot load the plug-in"},
        {"plug-in file that is no DLL", {L"--plugin", fake_dll, cube}, 4, "err",
         "cannot load the plug-in " + Utf8(fake_dll) + ": "},
        {"a folder as the plug-in", {L"--plugin", folder_dll, cube}, 4, "err",
         Utf8(folder_dll) + ": is a folder, not a plug-in DLL"},
        {"DLL without the entry points", {L"--plugin", bin + L"\\not-a-plugin.dll", cube}, 4, "err",
         "is not a Tarvosk plug-in: it does not export ReturnLabel, InitWindow, ExecFunction, ReturnData"},
        {"plug-in of another kind", {L"--plugin", bin + L"\\other-kind-plugin.dll", cube}, 4, "err",
         "plug-in of kind 1, not a mesh-editing plug-in (kind 3)"},
        {"modeller not in the points mode", {L"--mode", L"2", cube}, 1, "out",
         "box: [Plugin] Translate program in mode of spots and select some points!"},
        {"points mode in Russian", {L"--language", L"ru", L"--mode", L"0", cube}, 1, "out",
         "box: [Plugin] Переведите программу в режим точек и выделите необходимые для соединения точки!"},
        {"failed run is reported", {L"--mode", L"-1", cube}, 1, "err",
         "the plug-in's command failed (ExecFunction returned 0)"},
        {"output of unknown format", {L"-o", temp.File(L"out.txt"), cube}, 2, "err",
         "must be named .stl, .obj or .ply"},
        {"output folder that is a file", {L"--out-dir", no_faces, cube}, 5, "err",
         "--out-dir " + Utf8(no_faces) + ": " + Utf8(no_faces) + " is a file, not a folder; nothing was done"},
        {"two inputs of one name into one folder", {cube, same_name, L"--out-dir", temp.Path()}, 2, "err",
         "would hold the results of both " + Utf8(cube) + " and " + Utf8(same_name)},
        {"an output that is an input of the run", {cube, same_name, L"--out-dir", temp.Path() + L"\\sub"}, 2,
         "err", "would hold the results of both"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const Outcome o = RunStandIn(c.Args);
        EXPECT_EQ(o.Exit, c.Exit) << Shown(o);
        const std::string& stream = std::strcmp(c.Stream, "out") == 0 ? o.Out : o.Err;
        EXPECT_TRUE(Has(stream, c.Text)) << Shown(o);
        // Holds for every case: no system message with an unfilled placeholder, and no bare
        // "Permission denied", which would be a misleading reason when the path is really a
        // folder.
        EXPECT_FALSE(Has(o.Err, "%1")) << Shown(o);
        EXPECT_FALSE(Has(o.Err, "Permission denied")) << Shown(o);
    }
}

TEST(StandIn, HelpNamesEveryOptionAndTheDistanceRule) {
    const Outcome o = RunStandIn({L"--help"});
    ASSERT_EQ(o.Exit, 0u) << Shown(o);
    // The pieces are compared letter by letter, spacing included, so a change to the layout or
    // wording of kStandInUsage has to be made here too. The last two tie the help to the distance
    // rules that the summary tests check on the running module.
    for (const char* option :
         {"--plugin", "--output", "--out-dir", "--overwrite", "--stl-ascii", "--drop-degenerate", "--no-weld",
          "--select-box", "--select-list", "--distance", "--middle-point", "--cancel", "--interactive",
          "--quiet-boxes      with --interactive, close the plug-in's message boxes at once as well",
          "(without --interactive they always are)", "--mode", "--language", "--bench", "--bench-literal",
          "Exit codes", "130 interrupted", "read-only", "mtllib", "Ctrl-C", "made when missing",
          "\"0.5\" gives 0.1", "\"4294967297\" gives 1"}) {
        EXPECT_TRUE(Has(o.Out, option)) << option;
    }
}

}  // namespace
}  // namespace standin
