// cnp-standin: a stand-in for the Tarvosk modeller that runs a mesh-editing
// plug-in on a mesh file. See Usage() for what it does.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "literal_merge.h"
#include "merge_settings.h"
#include "mesh_io.h"
#include "mesh_records_io.h"
#include "modeller.h"

namespace standin {
namespace {

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitRunFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitBadMesh = 3;
constexpr int kExitBadPlugin = 4;
constexpr int kExitCannotWrite = 5;
constexpr int kExitProtocolFault = 6;
constexpr int kExitOutOfMemory = 7;
constexpr int kExitCrash = 8;

const char kUsage[] =
    "Usage: cnp-standin [options] MESH\n"
    "\n"
    "Runs a Tarvosk mesh-editing plug-in on a mesh file, the way the modeller does: in the\n"
    "points mode, with the vertex, face and vertex-bound record arrays on the process heap,\n"
    "answering the plug-in's seven host messages. Prints the plug-in's message boxes and a\n"
    "one-line summary, and writes the resulting mesh when asked to.\n"
    "\n"
    "MESH                 a Wavefront .obj (positions, faces, optional \"v x y z r g b\" colours)\n"
    "                     or a binary or ASCII .stl (a triangle soup: three vertices per face)\n"
    "\n"
    "Options:\n"
    "  --plugin DLL       the plug-in (default: \"Connect near points.dll\" beside this program)\n"
    "  -o, --output FILE  write the merged mesh (.obj or .stl, by the name's extension)\n"
    "  --stl-ascii        write STL as text instead of binary\n"
    "  --select-box X0 Y0 Z0 X1 Y1 Z1\n"
    "                     select only the vertices inside this box (default: all vertices)\n"
    "  --select-list FILE select only the vertices whose zero-based indices FILE lists\n"
    "  --distance TEXT    type TEXT into the dialog's distance box and click OK\n"
    "  --middle-point on|off\n"
    "                     set the dialog's \"Middle point\" check box and click OK\n"
    "  --cancel           click Cancel in the dialog\n"
    "  --quiet-boxes      close the plug-in's message boxes at once (their text is still printed)\n"
    "  --mode N           the editing mode the modeller reports (default 1, the points mode)\n"
    "  --language en|ru   the modeller's language, passed to ReturnLabel (default en)\n"
    "  --bench REPS       run the command REPS times on fresh copies of the mesh and print the\n"
    "                     median merge time next to the best of 5 warm memcpy passes over the arrays\n"
    "  --bench-literal    with --bench: also time the step-by-step reference merge in this\n"
    "                     process and compare its result with the plug-in's\n"
    "  -h, --help         show this text\n"
    "\n"
    "Without --distance, --middle-point or --cancel the dialog waits for you: type the distance\n"
    "and click OK. With any of them the dialog is answered through its controls, and message\n"
    "boxes are closed at once.\n"
    "\n"
    "The merge time is measured from the modeller's answer to the last get request to the\n"
    "arrival of the first set request.\n"
    "\n"
    "Exit codes: 0 done; 1 the command failed (ExecFunction returned 0); 2 bad command line;\n"
    "3 the mesh cannot be read or has no faces; 4 the DLL cannot be loaded or is not a\n"
    "mesh-editing plug-in; 5 the output cannot be written; 6 the plug-in broke the host\n"
    "protocol; 7 out of memory; 8 crashed.\n";

void Out(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void Err(const std::string& text) {
    const std::string line = "cnp-standin: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::string Milliseconds(double seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f ms", seconds * 1e3);
    return buffer;
}

std::wstring ExecutableFolder() {
    wchar_t path[MAX_PATH * 4] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    std::wstring folder(path, length);
    const size_t slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : folder.substr(0, slash);
}

std::string AnsiText(const std::wstring& text) {
    if (text.empty()) {
        return "";
    }
    const int size =
        WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
    return out;
}

struct Options {
    std::wstring Mesh;
    std::wstring PluginPath;
    std::wstring Output;
    bool StlAscii = false;
    bool HaveBox = false;
    float Box[6] = {};
    std::wstring SelectList;
    RunOptions Run;
    int32_t Language = 1;
    int BenchReps = 0;
    bool BenchLiteral = false;
    bool Help = false;
};

bool ParseFloat(const std::wstring& text, float* value) {
    if (text.empty()) {
        return false;
    }
    wchar_t* end = nullptr;
    *value = std::wcstof(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

bool ParseInt(const std::wstring& text, long* value) {
    if (text.empty()) {
        return false;
    }
    wchar_t* end = nullptr;
    *value = std::wcstol(text.c_str(), &end, 10);
    return end == text.c_str() + text.size();
}

bool ParseArguments(const std::vector<std::wstring>& args, Options* options, std::string* error) {
    auto need = [&](size_t at, size_t count, const std::wstring& name) {
        if (at + count >= args.size()) {
            *error = Utf8(name) + " needs " + std::to_string(count) + (count == 1 ? " value" : " values");
            return false;
        }
        return true;
    };
    for (size_t k = 1; k < args.size(); ++k) {
        const std::wstring& a = args[k];
        if (a == L"-h" || a == L"--help" || a == L"/?") {
            options->Help = true;
        } else if (a == L"--plugin") {
            if (!need(k, 1, a)) return false;
            options->PluginPath = args[++k];
        } else if (a == L"-o" || a == L"--output") {
            if (!need(k, 1, a)) return false;
            options->Output = args[++k];
            if (FormatFromPath(options->Output) == MeshFormat::Unknown) {
                *error = "the output " + Utf8(options->Output) + " must be named .obj or .stl";
                return false;
            }
        } else if (a == L"--stl-ascii") {
            options->StlAscii = true;
        } else if (a == L"--select-box") {
            if (!need(k, 6, a)) return false;
            for (int c = 0; c < 6; ++c) {
                if (!ParseFloat(args[k + 1 + c], &options->Box[c])) {
                    *error = "--select-box: \"" + Utf8(args[k + 1 + c]) + "\" is not a number";
                    return false;
                }
            }
            options->HaveBox = true;
            k += 6;
        } else if (a == L"--select-list") {
            if (!need(k, 1, a)) return false;
            options->SelectList = args[++k];
        } else if (a == L"--distance") {
            if (!need(k, 1, a)) return false;
            options->Run.ScriptedDialog = true;
            options->Run.Dialog.SetDistance = true;
            options->Run.Dialog.DistanceText = AnsiText(args[++k]);
        } else if (a == L"--middle-point") {
            if (!need(k, 1, a)) return false;
            const std::wstring& v = args[++k];
            if (v != L"on" && v != L"off") {
                *error = "--middle-point takes on or off";
                return false;
            }
            options->Run.ScriptedDialog = true;
            options->Run.Dialog.MiddlePoint = v == L"on" ? 1 : 0;
        } else if (a == L"--cancel") {
            options->Run.ScriptedDialog = true;
            options->Run.Dialog.Cancel = true;
        } else if (a == L"--quiet-boxes") {
            options->Run.DismissBoxes = true;
        } else if (a == L"--mode") {
            long mode = 0;
            if (!need(k, 1, a)) return false;
            if (!ParseInt(args[++k], &mode)) {
                *error = "--mode takes a whole number";
                return false;
            }
            options->Run.Mode = static_cast<int32_t>(mode);
        } else if (a == L"--language") {
            if (!need(k, 1, a)) return false;
            const std::wstring& v = args[++k];
            if (v != L"en" && v != L"ru") {
                *error = "--language takes en or ru";
                return false;
            }
            options->Language = v == L"en" ? 1 : 0;
        } else if (a == L"--bench") {
            long reps = 0;
            if (!need(k, 1, a)) return false;
            if (!ParseInt(args[++k], &reps) || reps < 1 || reps > 1000) {
                *error = "--bench takes a repetition count from 1 to 1000";
                return false;
            }
            options->BenchReps = static_cast<int>(reps);
        } else if (a == L"--bench-literal") {
            options->BenchLiteral = true;
        } else if (a.size() > 1 && a[0] == L'-') {
            *error = "unknown option " + Utf8(a) + " (see --help)";
            return false;
        } else if (options->Mesh.empty()) {
            options->Mesh = a;
        } else {
            *error = "more than one mesh file given: " + Utf8(options->Mesh) + " and " + Utf8(a);
            return false;
        }
    }
    if (options->Help) {
        return true;
    }
    if (options->Mesh.empty()) {
        *error = "no mesh file given (see --help)";
        return false;
    }
    if (options->HaveBox && !options->SelectList.empty()) {
        *error = "--select-box and --select-list exclude each other";
        return false;
    }
    if (options->BenchReps > 0) {
        options->Run.ScriptedDialog = true;
    }
    if (options->BenchLiteral && options->BenchReps == 0) {
        *error = "--bench-literal needs --bench";
        return false;
    }
    if (options->Run.ScriptedDialog) {
        options->Run.DismissBoxes = true;
    }
    if (options->PluginPath.empty()) {
        options->PluginPath = ExecutableFolder() + L"\\Connect near points.dll";
    }
    return true;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

double Now() {
    LARGE_INTEGER t;
    LARGE_INTEGER f;
    QueryPerformanceCounter(&t);
    QueryPerformanceFrequency(&f);
    return double(t.QuadPart) / double(f.QuadPart);
}

template <typename Record>
bool SamePrefix(const std::vector<Record>& a, const Record* b, size_t count) {
    return a.size() == count && (count == 0 || std::memcmp(a.data(), b, count * sizeof(Record)) == 0);
}

void PrintRun(const RunReport& report, const Options& options) {
    if (report.DialogsSeen > 0) {
        const modeller_side::DialogAnswer& answer = options.Run.Dialog;
        std::string line = "dialog: opened with distance \"" + report.DialogShownText + "\", Middle point " +
                           (report.DialogShownCheck == 1 ? "on" : "off") + "; ";
        if (answer.Cancel) {
            line += "cancelled";
        } else {
            line += "typed \"" + (answer.SetDistance ? answer.DistanceText : report.DialogShownText) +
                    "\", Middle point " +
                    (answer.MiddlePoint >= 0 ? (answer.MiddlePoint == 1 ? "on" : "off")
                                             : (report.DialogShownCheck == 1 ? "on" : "off")) +
                    ", OK";
        }
        Out(line + "\n");
    } else if (options.Run.ScriptedDialog && report.Requests.size() > 1) {
        Out("dialog: the parameters dialog did not open\n");
    }
    for (const BoxShown& box : report.Boxes) {
        Out("box: " + (box.NullCaption ? std::string("(no caption)") : "[" + box.Caption + "]") + " " + box.Text +
            "\n");
    }
    for (const std::string& problem : report.Problems) {
        Out("problem: " + problem + "\n");
    }
}

// The mesh file and which of its vertices are selected.
struct Input {
    MeshData Mesh;
    std::vector<char> Selected;
    size_t SelectedCount = 0;
};

/// Reads the mesh and the selection; returns kExitOk or the exit code.
int LoadInput(const Options& options, Input* input) {
    MeshData& mesh = input->Mesh;
    std::string error;
    std::string warning;
    if (!ReadMesh(options.Mesh, &mesh, &error, &warning)) {
        Err(error);
        return kExitBadMesh;
    }
    if (!warning.empty()) {
        while (!warning.empty() && warning.back() == '\n') warning.pop_back();
        Out("mesh warning: " + warning + "\n");
    }
    if (mesh.FaceCount() == 0) {
        Err(Utf8(options.Mesh) + ": the mesh has no faces (" + std::to_string(mesh.VertexCount()) +
            " vertices); there is nothing to merge");
        return kExitBadMesh;
    }
    if (mesh.VertexCount() > 0x7FFFFFFF / 2 || mesh.FaceCount() > 0x7FFFFFFF / 2) {
        Err(Utf8(options.Mesh) + ": too many vertices or faces for the host's 32-bit counts");
        return kExitBadMesh;
    }

    input->Selected.assign(mesh.VertexCount(), 1);
    if (options.HaveBox) {
        input->Selected = SelectInBox(mesh, options.Box, options.Box + 3);
    } else if (!options.SelectList.empty()) {
        std::string text;
        if (!ReadFileBytes(options.SelectList, &text, &error) ||
            !SelectFromList(text, mesh.VertexCount(), &input->Selected, &error)) {
            Err("selection list " + Utf8(options.SelectList) + ": " + error);
            return kExitBadMesh;
        }
    }
    input->SelectedCount = size_t(std::count(input->Selected.begin(), input->Selected.end(), 1));
    return kExitOk;
}

int Repetitions(const Options& options) { return std::max(1, options.BenchReps); }

// What the runs of the command gave: the last run's report and every merge time.
struct CommandRuns {
    RunReport Last;
    std::vector<double> MergeTimes;
};

/// Runs the command on fresh copies of the mesh, once or --bench times; stops
/// at the first run that fails or shows a problem. The modeller then holds the
/// last run's mesh.
CommandRuns RunCommand(Modeller* modeller, const RecordMesh& original, const Options& options) {
    CommandRuns runs;
    const int reps = Repetitions(options);
    for (int rep = 0; rep < reps; ++rep) {
        modeller->Mesh = original;
        runs.Last = modeller->Run(options.Run);
        const RunReport& report = runs.Last;
        if (rep == 0 || report.Result != 1 || !report.Problems.empty()) {
            PrintRun(report, options);
        }
        if (report.Result != 1 || !report.Problems.empty()) {
            break;
        }
        if (report.MergeSeconds >= 0) {
            runs.MergeTimes.push_back(report.MergeSeconds);
        }
    }
    return runs;
}

/// Prints the one-line summary; returns how many faces have joined corners.
size_t PrintSummary(const RecordMesh& original, const RecordMesh& result, const RunReport& report) {
    std::string summary = "summary: vertices " + std::to_string(original.Vertices.size()) + " -> " +
                          std::to_string(result.Vertices.size()) + ", faces " + std::to_string(original.Faces.size());
    if (result.Faces.size() != original.Faces.size()) {
        summary += " -> " + std::to_string(result.Faces.size());
    }
    size_t collapsed = 0;  // faces whose corners were joined: they no longer span a triangle
    for (const FaceRecord& face : result.Faces) {
        collapsed += face.V0 == face.V1 || face.V1 == face.V2 || face.V0 == face.V2 ? 1 : 0;
    }
    if (collapsed > 0) {
        summary += " (" + std::to_string(collapsed) + " with joined corners)";
    }
    summary += ", bound records " + std::to_string(original.Links.size()) + " -> " +
               std::to_string(result.Links.size());
    summary += report.MergeSeconds >= 0 ? ", merge " + Milliseconds(report.MergeSeconds)
                                        : std::string(", nothing handed back");
    summary += ", ExecFunction " + std::to_string(report.Result);
    Out(summary + "\n");
    return collapsed;
}

/// A memcpy pass over the three arrays, reps times, between blocks of the
/// process heap that have been written once before; empty when the blocks
/// cannot be had. The floor is the best of 5 such warm copies, as every
/// benchmark of the merge takes it.
std::vector<double> CopyTimes(const RecordMesh& original, int reps) {
    const size_t bytes[3] = {original.Vertices.size() * sizeof(VertexRecord),
                             original.Faces.size() * sizeof(FaceRecord), original.Links.size() * sizeof(LinkRecord)};
    const void* sources[3] = {original.Vertices.data(), original.Faces.data(), original.Links.data()};
    void* targets[3] = {};
    bool allocated = true;
    for (int a = 0; a < 3; ++a) {
        targets[a] = HeapAlloc(GetProcessHeap(), 0, bytes[a] + 1);
        allocated = allocated && targets[a] != nullptr;
    }
    std::vector<double> copy_times;
    if (allocated) {
        for (int a = 0; a < 3; ++a) {
            std::memcpy(targets[a], sources[a], bytes[a]);
        }
        for (int rep = 0; rep < reps; ++rep) {
            const double start = Now();
            for (int a = 0; a < 3; ++a) {
                std::memcpy(targets[a], sources[a], bytes[a]);
            }
            copy_times.push_back(Now() - start);
        }
    }
    for (void* target : targets) {
        if (target != nullptr) HeapFree(GetProcessHeap(), 0, target);
    }
    return copy_times;
}

/// The step-by-step reference merge, reps times on fresh copies of the mesh
/// with the dialog's answer; *same tells whether every run gave the module's result.
std::vector<double> LiteralTimes(const Options& options, const RecordMesh& original, const RecordMesh& result,
                                 int reps, bool* same) {
    std::vector<double> literal_times;
    const float distance = ParseDistanceText(options.Run.Dialog.DistanceText.c_str());
    const int32_t middle = options.Run.Dialog.MiddlePoint >= 0 ? options.Run.Dialog.MiddlePoint : 1;
    const int32_t n = static_cast<int32_t>(original.Vertices.size());
    for (int rep = 0; rep < reps; ++rep) {
        RecordMesh work = original;
        std::vector<int32_t> new_index(static_cast<size_t>(n));
        std::vector<int32_t> removed(static_cast<size_t>(n));
        const double start = Now();
        const MeshArrays arrays = {work.Vertices.data(), n, work.Faces.data(),
                                   static_cast<int32_t>(work.Faces.size()), work.Links.data(),
                                   static_cast<int32_t>(work.Links.size())};
        const MergeResult r =
            LiteralMergeNearPoints(arrays, MergeSettings{distance, middle}, new_index.data(), removed.data());
        literal_times.push_back(Now() - start);
        *same = *same && SamePrefix(result.Vertices, work.Vertices.data(), size_t(r.VertexCount)) &&
                SamePrefix(result.Faces, work.Faces.data(), work.Faces.size()) &&
                SamePrefix(result.Links, work.Links.data(), size_t(r.LinkCount));
    }
    return literal_times;
}

/// --bench: prints the median merge time beside the memcpy floor (and the
/// reference merge with --bench-literal) in the two lines scripts read.
/// Returns kExitProtocolFault when the reference merge gave another result.
int PrintBenchmark(const Options& options, const RecordMesh& original, const RecordMesh& result,
                   const std::vector<double>& merge_times, size_t collapsed) {
    const int reps = Repetitions(options);
    const std::vector<double> copy_times = CopyTimes(original, 5);
    std::vector<double> literal_times;
    bool literal_same = true;
    if (options.BenchLiteral) {
        literal_times = LiteralTimes(options, original, result, reps, &literal_same);
    }

    const double module_ms = Median(merge_times) * 1e3;
    const double copy_ms = copy_times.empty() ? 0.0 : *std::min_element(copy_times.begin(), copy_times.end()) * 1e3;
    char line[512];
    std::snprintf(line, sizeof line,
                  "bench: %d runs, vertices %zu -> %zu, faces %zu, Middle point %s: module median %.3f ms, "
                  "memcpy best of 5 %.3f ms, module/memcpy %.1f",
                  int(merge_times.size()), original.Vertices.size(), result.Vertices.size(), original.Faces.size(),
                  options.Run.Dialog.MiddlePoint == 0 ? "off" : "on", module_ms, copy_ms,
                  copy_ms > 0 ? module_ms / copy_ms : 0.0);
    std::string text = line;
    if (options.BenchLiteral) {
        std::snprintf(line, sizeof line, ", literal median %.3f ms (%s the module's result)",
                      Median(literal_times) * 1e3, literal_same ? "same as" : "DIFFERS FROM");
        text += line;
    }
    Out(text + "\n");
    std::snprintf(line, sizeof line,
                  "bench-data vertices_before=%zu vertices_after=%zu faces=%zu module_ms=%.4f memcpy_ms=%.4f "
                  "literal_ms=%.4f literal_same=%d collapsed_faces=%zu\n",
                  original.Vertices.size(), result.Vertices.size(), original.Faces.size(), module_ms, copy_ms,
                  options.BenchLiteral ? Median(literal_times) * 1e3 : -1.0,
                  options.BenchLiteral ? (literal_same ? 1 : 0) : -1, collapsed);
    Out(line);
    return literal_same ? kExitOk : kExitProtocolFault;
}

/// Runs the command with the modeller holding the mesh, prints what came of
/// it, and writes the output; returns the exit code.
int RunPlugin(const Options& options, const Input& input, const Plugin& plugin) {
    const RecordMesh original = ToRecords(input.Mesh, input.Selected);
    Modeller modeller(plugin, options.Language);
    if (!modeller.Ready()) {
        Err("cannot create the modeller's window: " + SystemErrorText(GetLastError()));
        return kExitBadPlugin;
    }
    const CommandRuns runs = RunCommand(&modeller, original, options);
    const RunReport& report = runs.Last;
    const RecordMesh& result = modeller.Mesh;
    const size_t collapsed = PrintSummary(original, result, report);

    int status = kExitOk;
    if (report.Result != 1) {
        Err("the plug-in's command failed (ExecFunction returned " + std::to_string(report.Result) +
            "); the mesh is unchanged");
        status = kExitRunFailed;
    }
    if (!report.Problems.empty()) {
        status = kExitProtocolFault;
    }

    const bool handed_back = report.HandedBack[0] && report.HandedBack[1] && report.HandedBack[2];
    MeshData merged;
    if ((!options.Output.empty() || handed_back) && status == kExitOk) {
        std::vector<std::string> problems;
        merged = FromRecords(result, input.Mesh.HasColours(), &problems);
        for (const std::string& problem : problems) {
            Out("problem: " + problem + "\n");
        }
        if (!problems.empty()) {
            status = kExitProtocolFault;
        }
    }

    if (options.BenchReps > 0 && status == kExitOk && !runs.MergeTimes.empty()) {
        status = PrintBenchmark(options, original, result, runs.MergeTimes, collapsed);
    }

    if (!options.Output.empty() && (status == kExitOk || status == kExitRunFailed)) {
        std::string error;
        if (!WriteMesh(options.Output, status == kExitOk ? merged : input.Mesh, options.StlAscii, &error)) {
            Err(error);
            status = kExitCannotWrite;
        } else {
            Out("wrote: " + Utf8(options.Output) + "\n");
        }
    }
    return status;
}

int RunStandIn(const Options& options) {
    Input input;
    const int loaded = LoadInput(options, &input);
    if (loaded != kExitOk) {
        return loaded;
    }
    Plugin plugin;
    std::string error;
    if (!LoadPlugin(options.PluginPath, &plugin, &error)) {
        Err(error);
        return kExitBadPlugin;
    }
    const std::string label = Utf8(FromCp1251(plugin.ReturnLabel(options.Language)));
    Out("plug-in: " + Utf8(options.PluginPath) + ": \"" + label + "\"\n");
    Out("mesh: " + Utf8(options.Mesh) + ": " + std::to_string(input.Mesh.VertexCount()) + " vertices, " +
        std::to_string(input.Mesh.FaceCount()) + " faces, " + std::to_string(input.SelectedCount) + " selected" +
        (input.Mesh.HasColours() ? ", vertex colours" : "") + "\n");
    const int status = RunPlugin(options, input, plugin);
    UnloadPlugin(&plugin);
    return status;
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS* info) {
    char line[160];
    std::snprintf(line, sizeof line, "cnp-standin: crashed with exception 0x%08lx at %p\n",
                  static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
                  info->ExceptionRecord->ExceptionAddress);
    std::fputs(line, stderr);
    std::fflush(stderr);
    ExitProcess(kExitCrash);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace
}  // namespace standin

int wmain(int argc, wchar_t** argv) {
    using namespace standin;
    SetUnhandledExceptionFilter(OnCrash);
    SetConsoleOutputCP(CP_UTF8);
    std::vector<std::wstring> args(argv, argv + argc);
    Options options;
    std::string error;
    if (!ParseArguments(args, &options, &error)) {
        Err(error);
        return kExitUsage;
    }
    if (options.Help) {
        Out(kUsage);
        return kExitOk;
    }
    try {
        return RunStandIn(options);
    } catch (const std::bad_alloc&) {
        Err("out of memory");
        return kExitOutOfMemory;
    }
}
