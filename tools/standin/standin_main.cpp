// cnp-standin: a stand-in for the Tarvosk modeller that runs a mesh-editing
// plug-in on mesh files. kStandInUsage (standin_options.cpp) says what it does.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <string>
#include <vector>

#include "console_progress.h"
#include "degenerate_faces.h"
#include "display_check.h"
#include "exit_codes.h"
#include "file_access.h"
#include "interruption.h"
#include "mesh_formats.h"
#include "mesh_records_io.h"
#include "modeller.h"
#include "output_file.h"
#include "run_summary.h"
#include "standin_bench.h"
#include "standin_options.h"
#include "windows_names.h"

namespace standin {
namespace {

// Writes by length, so a percent sign in a file name is not taken for a format. The flush keeps
// these lines in order with those on stderr, and has them out already if OnCrash ends the process.
void Out(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Takes the bare message: the program's prefix and the line end are added here, so callers pass
// neither.
void Err(const std::string& text) {
    const std::string line = "cnp-standin: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// Fixed at three decimals, so 0.0123 gives "0.012 s" and anything under half a millisecond reads
// as zero.
std::string Seconds(double seconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f s", seconds);
    return buffer;
}

// Cuts the running program's path at its last slash: C:\tools\cnp-standin.exe gives C:\tools. If
// the system call fails, length is 0, no slash is found and the current folder "." is used.
std::wstring ExecutableFolder() {
    wchar_t path[MAX_PATH * 4] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    std::wstring folder(path, length);
    const size_t slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : folder.substr(0, slash);
}

// The dialog's edit box takes 8-bit text in the system's code page.
std::string AnsiText(const std::string& utf8) { return CodePageText(Wide(utf8), CP_ACP); }

// What the whole run shares: the options, and the plug-in loaded once for
// every file.
struct Session {
    StandInOptions Options;
    RunOptions Run;
    // Must stay loaded for as long as the Modeller built on it exists; RunStandIn unloads it last.
    Plugin Loaded;
    // Borrowed: a unique_ptr in RunStandIn owns the modeller, and this is set back to null before
    // that pointer goes.
    Modeller* Host = nullptr;  // null with --no-weld
};

// One input file and where its result goes (Output empty: nowhere).
struct Job {
    std::string Input;
    std::string Output;
};

// The mesh file read, and which of its vertices are selected.
struct Input {
    MeshFile Mesh;
    // One entry for each vertex of Mesh. SelectedCount counts the entries equal to 1, so that is
    // the value that must stand for selected.
    std::vector<char> Selected;
    size_t SelectedCount = 0;
};

/// Refuses an output that would replace its own input or a read-only file
/// (unless --overwrite), and checks that the output's folder takes a new
/// file, before anything is read or merged.
/// (Under --out-dir an output that is another file's input has that file's
/// name, so PlanJobs has refused the pair already.)
int CheckOutput(const Session& session, const Job& job, PendingOutput* pending) {
    // The name is judged as text first, before it is handed to the calls below that open files by
    // it.
    const std::string name_problem = OutputNameProblem(job.Output);
    if (!name_problem.empty()) {
        Err(job.Output + ": cannot be used as an output's name: " + name_problem + "; nothing was done");
        return kExitCannotWrite;
    }
    const std::wstring output = Wide(job.Output);
    // Comparing the names as text would miss in.stl given as .\in.stl, or a hard link to it;
    // SameFile finds both. With --overwrite the input may be replaced, which works because
    // LoadInput holds it whole in memory long before CommitOutput renames anything over it.
    if (!session.Options.Overwrite && SameFile(Wide(job.Input), output)) {
        Err(job.Output + ": is the input file " + job.Input +
            " (under this or another name); nothing was done. Give --overwrite to replace the input");
        return kExitCannotWrite;
    }
    std::string error;
    if (!PrepareOutput(output, session.Options.Overwrite, pending, &error)) {
        // A missing folder is recognised by the wording of PrepareOutput's message, so a change to
        // that text must be followed here or the hint is lost.
        Err(error + (error.find("does not exist") != std::string::npos ? BackslashHint(job.Output) : ""));
        return kExitCannotWrite;
    }
    // Each path in StaleRemoved ends with a line feed, so find succeeds on every pass and at lands
    // just after it: "a\nb\n" gives a from 0, b from 2, and the loop stops at 4.
    for (size_t at = 0; at < pending->StaleRemoved.size();) {
        const size_t end = pending->StaleRemoved.find(L'\n', at);
        Out("removed: " + Utf8(pending->StaleRemoved.substr(at, end - at)) +
            ", a temporary file that a run killed before putting its output in place left\n");
        at = end + 1;
    }
    return kExitOk;
}

/// Reads the mesh and the selection; returns kExitOk or the exit code.
int LoadInput(const Session& session, const Job& job, Input* input) {
    const StandInOptions& options = session.Options;
    std::string bytes;
    std::string error;
    // One meter for the whole read: from the disk, then parsed.
    ConsoleProgress progress;
    ConsoleProgressBegin(&progress, "reading " + job.Input);
    ConsoleProgressStage(&progress, "loading");
    // Only borrows progress, which must outlive each call that takes report. The same pair serves
    // both stages; only the stage's name changes between them.
    const MeshProgress report = {ConsoleProgressReport, &progress};
    if (!ReadWholeFile(Wide(job.Input), &bytes, &error, &report)) {
        // Ends the meter's line, if one is showing, so that the error starts on a line of its own.
        // The other failure paths with a meter do the same.
        ConsoleProgressBreak(&progress);
        const size_t slash = job.Input.find_last_of("\\/");
        // A name without a slash has no folder part that could be missing, so it gets no hint.
        const bool folder_missing = slash != std::string::npos && !IsFolder(Wide(job.Input.substr(0, slash)));
        Err(error + (folder_missing ? BackslashHint(job.Input) : ""));
        return kExitBadMesh;
    }
    ReachedMoment("read");
    ConsoleProgressStage(&progress, "parsing");
    MeshFile& mesh = input->Mesh;
    const bool read = ReadMesh(bytes.data(), bytes.size(), MeshFamilyFromName(job.Input.c_str()), job.Input.c_str(),
                               &mesh, &error, &report);
    if (!read) {
        ConsoleProgressBreak(&progress);
        Err(error);
        return kExitBadMesh;
    }
    ConsoleProgressEnd(&progress, bytes.size());
    for (const std::string& warning : mesh.Warnings) {
        Out("mesh warning: " + warning + "\n");
    }
    if (mesh.TriangleCount() == 0) {
        Err(job.Input + ": the mesh has no faces (" + std::to_string(mesh.VertexCount()) +
            " vertices); there is nothing to merge");
        return kExitBadMesh;
    }
    // The limit is 1073741823, half of the largest signed 32-bit number, and vertices and
    // triangles are each held to it separately.
    if (mesh.VertexCount() > 0x7FFFFFFF / 2 || mesh.TriangleCount() > 0x7FFFFFFF / 2) {
        Err(job.Input + ": too many vertices or faces for the host's 32-bit counts");
        return kExitBadMesh;
    }

    // Without a box or a list, every vertex is selected. A box replaces this vector and takes
    // precedence over a list, which is then not even read.
    input->Selected.assign(mesh.VertexCount(), 1);
    if (options.HaveBox) {
        input->Selected = SelectInBox(mesh.Positions, options.Box, options.Box + 3);
    } else if (!options.SelectList.empty()) {
        std::string text;
        if (!ReadWholeFile(Wide(options.SelectList), &text, &error) ||
            !SelectFromList(text, mesh.VertexCount(), &input->Selected, &error)) {
            Err("selection list " + options.SelectList + ": " + error);
            return kExitBadMesh;
        }
    }
    input->SelectedCount = size_t(std::count(input->Selected.begin(), input->Selected.end(), 1));
    return kExitOk;
}

void PrintRun(const RunReport& report, const Session& session) {
    const RunOptions& run = session.Run;
    if (report.DialogsSeen > 0 && run.ScriptedDialog) {
        const modeller_side::DialogAnswer& answer = run.Dialog;
        std::string line = "dialog: opened with distance \"" + report.DialogShownText + "\", Middle point " +
                           (report.DialogShownCheck == 1 ? "on" : "off") + "; ";
        if (answer.Cancel) {
            line += "cancelled";
        } else {
            line += "typed \"" + session.Options.DistanceText + "\", Middle point " +
                    (answer.MiddlePoint == 1 ? "on" : "off") + ", OK";
        }
        Out(line + "\n");
    } else if (run.ScriptedDialog && report.DialogsSeen == 0 && report.Requests.size() > 1) {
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

// What the runs of the command gave: the last run's report and every merge time.
struct CommandRuns {
    // After a failed repetition, Last is the failed run while MergeTimes may still hold the good
    // runs before it, so the times mean something only once Last has been checked.
    RunReport Last;
    std::vector<double> MergeTimes;
};

/// Runs the command on fresh copies of the mesh, once or --bench times; stops
/// at the first run that fails or shows a problem. The modeller then holds the
/// last run's mesh. Without --bench the mesh is handed over, not copied: a
/// mesh of millions of vertices is a copy of a hundred megabytes.
CommandRuns RunCommand(Modeller* modeller, RecordMesh* original, const Session& session) {
    CommandRuns runs;
    // A BenchReps of 0 is an ordinary run and still makes one pass; 5 makes five.
    const int reps = std::max(1, session.Options.BenchReps);
    for (int rep = 0; rep < reps; ++rep) {
        if (session.Options.BenchReps > 0) {
            // The original has to survive for the next repetition and for PrintBenchmark
            // afterwards. In the other branch it is left moved from, so the caller must not read
            // it again after an ordinary run.
            modeller->Mesh = *original;
        } else {
            modeller->Mesh = std::move(*original);
        }
        runs.Last = modeller->Run(session.Run);
        const RunReport& report = runs.Last;
        // Good repetitions after the first print nothing, so a long benchmark does not repeat the
        // same dialog and box lines; a failing one is printed whichever it is.
        if (rep == 0 || report.Result != 1 || !report.Problems.empty()) {
            PrintRun(report, session);
        }
        if (report.Result != 1 || !report.Problems.empty()) {
            break;
        }
        // A negative time means that the plug-in handed nothing back, and would spoil the
        // benchmark's figures.
        if (report.MergeSeconds >= 0) {
            runs.MergeTimes.push_back(report.MergeSeconds);
        }
    }
    return runs;
}

/// The encoding to write: the input's own (with everything it held) when the
/// output is of its family, else that family's usual one.
MeshFormat OutputFormat(const MeshFile& mesh, const std::string& output, bool stl_ascii) {
    // The output's name decides the family, and a name of no known family falls back on the
    // input's. An ASCII STL written to a .stl name stays ASCII unless its own format says
    // otherwise, while an OBJ written to a .ply name becomes binary little-endian PLY. For STL,
    // stl_ascii wins over the input's encoding.
    MeshFamily family = MeshFamilyFromName(output.c_str());
    if (family == MeshFamily::Unknown) {
        family = MeshFamilyOf(mesh.Format);
    }
    switch (family) {
        case MeshFamily::Stl:
            if (stl_ascii) return MeshFormat::StlAscii;
            return MeshFamilyOf(mesh.Format) == MeshFamily::Stl ? mesh.Format : MeshFormat::StlBinary;
        case MeshFamily::Obj: return MeshFormat::Obj;
        case MeshFamily::Ply:
            return MeshFamilyOf(mesh.Format) == MeshFamily::Ply ? mesh.Format : MeshFormat::PlyBinaryLittleEndian;
        case MeshFamily::Unknown: break;
    }
    return mesh.Format;
}

/// Encodes the result and puts it in place; returns kExitOk, kExitCannotWrite
/// or kExitInterrupted.
int WriteOutput(const Session& session, const Job& job, const Input& input, const MeshWeld& weld,
                PendingOutput* pending) {
    // The whole result is encoded in memory before CommitOutput creates its temporary file, so an
    // encoding error leaves the destination untouched.
    std::string bytes;
    std::string error;
    // One meter for the whole write: encoded, then saved to the disk.
    ConsoleProgress progress;
    ConsoleProgressBegin(&progress, "writing " + job.Output);
    ConsoleProgressStage(&progress, "encoding");
    const MeshProgress report = {ConsoleProgressReport, &progress};
    const bool encoded =
        WriteMesh(input.Mesh, &weld, OutputFormat(input.Mesh, job.Output, session.Options.StlAscii), &bytes, &error,
                  &report);
    if (!encoded) {
        ConsoleProgressBreak(&progress);
        Err(job.Output + ": " + error);
        return kExitCannotWrite;
    }
    ConsoleProgressStage(&progress, "saving");
    const CommitResult committed = CommitOutput(pending, bytes, &error, &report);
    if (committed == CommitResult::Placed) {
        ConsoleProgressEnd(&progress, bytes.size());
    } else {
        ConsoleProgressBreak(&progress);
    }
    switch (committed) {
        case CommitResult::Placed: break;
        // CommitOutput has already put the output's name at the front of its error, so it is not
        // added here as it is for an encoding error.
        case CommitResult::Failed: Err(error); return kExitCannotWrite;
        case CommitResult::Interrupted:
            Err(job.Output + ": interrupted while writing; not written, and whatever was there stays as it was");
            return kExitInterrupted;
    }
    Out("wrote: " + job.Output + "\n");
    // Permissions that could not be kept do not fail the file: it is in place, and the exit code
    // stays kExitOk.
    if (!pending->Warning.empty()) {
        Err("warning: " + pending->Warning);
    }
    ReachedMoment("placed");
    return kExitOk;
}

/// One file from start to end: checks, reads, runs the command, prints the
/// summary and writes the result. Returns the file's exit code.
int RunOnFile(Session* session, const Job& job) {
    const StandInOptions& options = session->Options;
    const std::string name_problem = WindowsNameProblem(job.Input);
    if (!name_problem.empty()) {
        Err(job.Input + ": cannot be read under this name: " + name_problem + "; rename the file");
        return kExitBadMesh;
    }
    PendingOutput pending;
    if (!job.Output.empty()) {
        // Runs before the mesh is read, so an output that cannot be written is refused without the
        // cost of loading and merging. It also fills pending, which WriteOutput needs later.
        const int checked = CheckOutput(*session, job, &pending);
        if (checked != kExitOk) {
            return checked;
        }
    }
    const double read_start = Now();
    Input input;
    const int loaded = LoadInput(*session, job, &input);
    if (loaded != kExitOk) {
        return loaded;
    }
    const MeshFile& mesh = input.Mesh;
    const double read_seconds = Now() - read_start;
    Out("mesh: " + job.Input + ": " + std::to_string(mesh.VertexCount()) + " vertices, " +
        std::to_string(mesh.TriangleCount()) + " faces from " + std::to_string(mesh.PolygonCount) + " polygons, " +
        std::to_string(input.SelectedCount) + " selected\n");

    const double run_start = Now();
    // OBJ "l" and "p" corners go along as extra faces, so that the merge
    // renumbers them as it does the triangles' corners.
    RecordMesh original = ToRecords(mesh.Positions, MergeCorners(mesh), input.Selected);
    FileSummary summary;
    summary.Name = job.Input;
    summary.Welded = !options.NoWeld;
    summary.SettingsKnown = !options.Interactive;
    summary.DistanceText = options.DistanceText;
    summary.MiddlePoint = options.MiddlePoint != 0;
    // The counts are taken now because original may be moved from below. FacesBefore comes from
    // the mesh, not from original, whose faces include the "l" and "p" corners.
    summary.VerticesBefore = original.Vertices.size();
    summary.FacesBefore = mesh.TriangleCount();
    summary.PolygonsSplit = mesh.PolygonsSplit;
    summary.LinksBefore = original.Links.size();

    // From here on a failure no longer returns early. It is kept in status, the summary and the
    // times are still printed, and only the benchmark and the write require kExitOk.
    int status = kExitOk;
    CommandRuns runs;
    RecordMesh result;
    if (session->Host == nullptr) {
        result = std::move(original);
    } else {
        ReachedMoment("weld");
        runs = RunCommand(session->Host, &original, *session);
        // Comes before the result is judged, so that an interrupt during the command is not first
        // reported as a failure of the plug-in.
        EndRunIfInterrupted();
        result = std::move(session->Host->Mesh);
        const RunReport& report = runs.Last;
        // The summary started from the options, with the settings marked unknown for an
        // interactive run. An answer read off the dialog replaces both.
        if (report.AnsweredByHand) {
            summary.SettingsKnown = true;
            summary.ByHand = true;
            summary.DistanceText = report.AnsweredText;
            summary.MiddlePoint = report.AnsweredCheck == 1;
        }
        summary.MergeSeconds = report.MergeSeconds;
        summary.Result = report.Result;
        // All three parts must have come back for the result to count. The tests below go from
        // problems to a failed command to nothing handed back, and only the first that applies
        // sets the status; Cancelled is set in the last case alone.
        const bool handed_back = report.HandedBack[0] && report.HandedBack[1] && report.HandedBack[2];
        if (!report.Problems.empty()) {
            status = kExitProtocolFault;
        } else if (report.Result != 1) {
            Err(job.Input + ": the plug-in's command failed (ExecFunction returned " + std::to_string(report.Result) +
                "); nothing written");
            status = kExitRunFailed;
        } else if (!handed_back) {
            summary.Cancelled = true;
            Err(job.Input + ": the plug-in handed nothing back (the dialog was cancelled); nothing written");
            status = kExitRunFailed;
        }
    }

    std::vector<std::string> problems;
    const WeldedMesh welded = FromRecords(result, mesh.VertexCount(), &problems);
    for (const std::string& problem : problems) {
        Out("problem: " + problem + "\n");
    }
    // An earlier failure keeps its own exit code; the problems found here are printed either way.
    if (!problems.empty() && status == kExitOk) {
        status = kExitProtocolFault;
    }
    std::vector<uint8_t> keep(mesh.TriangleCount(), 1);
    // Only the mesh's own triangles are examined, since keep has one entry for each of them; the
    // extra faces after them are left out. The marking is done even without --drop-degenerate
    // because the summary needs the count, and the refill below then keeps every face.
    summary.Collapsed = MarkCollapsedTriangles(welded.Triangles.data(), keep.size(), keep.data());
    if (!options.DropDegenerate) {
        std::fill(keep.begin(), keep.end(), uint8_t(1));
    }
    // With 100 triangles of which 4 collapsed, dropping gives Dropped 4 and FacesAfter 96. Without
    // it they are 0 and 100, and the summary mentions the 4 as faces with joined corners.
    summary.Dropped = options.DropDegenerate ? summary.Collapsed : 0;
    summary.VerticesAfter = result.Vertices.size();
    summary.FacesAfter = mesh.TriangleCount() - summary.Dropped;
    summary.LinksAfter = result.Links.size();
    // Only a warning: status stays kExitOk, so the mesh without faces is still written.
    if (summary.Dropped > 0 && summary.FacesAfter == 0 && status == kExitOk) {
        Err(job.Input + ": warning: --drop-degenerate dropped all " + std::to_string(summary.Dropped) +
            " faces (every face had two corners on one vertex after the weld); the result has no faces");
    }
    Out(FormatSummary(summary) + "\n");
    const double run_seconds = Now() - run_start;

    // Here original is still whole, because RunCommand copies it instead of moving it when
    // BenchReps is above 0. With --no-weld it was moved, but then MergeTimes is empty and this is
    // skipped.
    if (options.BenchReps > 0 && status == kExitOk && !runs.MergeTimes.empty()) {
        const BenchSettings bench = {options.DistanceText, options.MiddlePoint, options.BenchLiteral};
        if (!PrintBenchmark(bench, original, result, runs.MergeTimes, summary.Collapsed)) {
            status = kExitProtocolFault;
        }
    }

    double write_seconds = 0;
    if (!job.Output.empty() && status == kExitOk) {
        const double write_start = Now();
        // Holds bare pointers into welded and keep, which must stay alive and unchanged until
        // WriteOutput returns. The last pointer is where the "l" and "p" corners begin, after
        // three corners for each triangle: with 10 triangles, at index 30.
        const MeshWeld weld = {welded.SourceVertex.size(), welded.SourceVertex.data(), welded.Positions.data(),
                               welded.Triangles.data(), options.DropDegenerate ? keep.data() : nullptr,
                               welded.Triangles.data() + 3 * mesh.TriangleCount()};
        status = WriteOutput(*session, job, input, weld, &pending);
        write_seconds = Now() - write_start;
    }
    // The middle figure covers the conversion to records, every benchmark repetition and any time
    // spent at the dialog, not the merge alone; the summary gives that. The write time stays 0
    // when nothing was written.
    Out("times: " + job.Input + ": read " + Seconds(read_seconds) + ", " + (options.NoWeld ? "no weld " : "weld ") +
        Seconds(run_seconds) + ", write " + Seconds(write_seconds) + "\n");
    return status;
}

/// The files and their outputs; refuses outputs of no known format.
bool PlanJobs(const StandInOptions& options, std::vector<Job>* jobs, std::string* error) {
    for (const std::string& mesh : options.Meshes) {
        Job job;
        job.Input = mesh;
        if (!options.Output.empty()) {
            job.Output = options.Output;
            // (A name Windows cannot use is refused with its reason, by CheckOutput.)
            if (OutputNameProblem(job.Output).empty() &&
                MeshFamilyFromName(job.Output.c_str()) == MeshFamily::Unknown) {
                *error = "the output " + job.Output + " must be named .stl, .obj or .ply";
                return false;
            }
        } else if (!options.OutDir.empty()) {
            job.Output = OutputInFolder(options.OutDir, mesh);
        }
        // Each output is compared with all the earlier ones by SameFile, so a\x.stl and b\x.stl
        // that would both land on one file in the output folder are refused, as are two inputs
        // given a single output name. Either all jobs have an output or none has, so
        // earlier.Output is not empty here.
        for (const Job& earlier : *jobs) {
            if (!job.Output.empty() && SameFile(Wide(earlier.Output), Wide(job.Output))) {
                *error = job.Output + " would hold the results of both " + earlier.Input + " and " + job.Input;
                return false;
            }
        }
        jobs->push_back(job);
    }
    return true;
}

/// Loads the plug-in and makes sure its dialog can be shown; returns kExitOk
/// or the exit code.
int StartPlugin(Session* session) {
    const StandInOptions& options = session->Options;
    // Without a path in the options, the plug-in is looked for beside the program itself, not in
    // the current folder.
    std::wstring path = options.PluginPath.empty() ? ExecutableFolder() + L"\\Connect near points.dll"
                                                   : Wide(options.PluginPath);
    std::string error;
    if (IsFolder(path)) {
        Err(Utf8(path) + ": is a folder, not a plug-in DLL");
        return kExitBadPlugin;
    }
    if (!LoadPlugin(path, &session->Loaded, &error)) {
        Err(error);
        return kExitBadPlugin;
    }
    // The label comes as code page 1251 bytes and is turned into UTF-8, which the console is set
    // to in wmain.
    const std::string label = Utf8(FromCp1251(session->Loaded.ReturnLabel(options.Language)));
    Out("plug-in: " + Utf8(path) + ": \"" + label + "\"\n");
    std::string why;
    // Checked once, before any mesh is read. The plug-in is already loaded by now, so a failure
    // here leaves it for the caller to unload.
    if (!DisplayUsable(&why)) {
        Err(std::string(options.Interactive ? "--interactive needs a display" : "the plug-in's dialog needs a display") +
            ": " + why + "; nothing was done");
        return kExitRunFailed;
    }
    return kExitOk;
}

int RunStandIn(Session* session) {
    const StandInOptions& options = session->Options;
    std::vector<Job> jobs;
    std::string error;
    // Planning touches nothing on the disk, so a refused command line leaves no output folder
    // behind; the folders are made only after it.
    if (!PlanJobs(options, &jobs, &error)) {
        Err(error);
        return kExitUsage;
    }
    if (!options.OutDir.empty() && !MakeFolders(Wide(options.OutDir), &error)) {
        Err("--out-dir " + options.OutDir + ": " + error + "; nothing was done");
        return kExitCannotWrite;
    }
    RunOptions& run = session->Run;
    run.Mode = options.Mode;
    // These settings are fixed once and shared by every file. Only the plug-in's copy of the
    // distance is in the system's code page; messages and the summary use the UTF-8 text in the
    // options.
    run.ScriptedDialog = !options.Interactive;
    run.Dialog.Cancel = options.Cancel;
    run.Dialog.SetDistance = true;
    run.Dialog.DistanceText = AnsiText(options.DistanceText);
    run.Dialog.MiddlePoint = options.MiddlePoint;
    run.DismissBoxes = options.QuietBoxes;

    int status = kExitOk;
    if (!options.NoWeld) {
        status = StartPlugin(session);
        if (status != kExitOk) {
            // StartPlugin may fail before or after the module was loaded, so the handle tells
            // whether there is anything to unload.
            if (session->Loaded.Module != nullptr) UnloadPlugin(&session->Loaded);
            return status;
        }
    }
    {
        // One modeller window and one module load for every file.
        std::unique_ptr<Modeller> modeller;
        if (!options.NoWeld) {
            modeller.reset(new Modeller(session->Loaded, options.Language));
            if (!modeller->Ready()) {
                // The message is built first, because the clean-up after it could change the value
                // of GetLastError. The modeller then goes before the module it was made from.
                Err("cannot create the modeller's window: " + SystemErrorText(GetLastError()));
                modeller.reset();
                UnloadPlugin(&session->Loaded);
                return kExitBadPlugin;
            }
        }
        // Null with --no-weld, which is how RunOnFile knows to pass the records through unchanged.
        session->Host = modeller.get();
        size_t done = 0;
        size_t failed = 0;
        for (const Job& job : jobs) {
            if (!BeginFileWork()) {
                // The last file begun is done or failed; none is half way.
                status = kExitInterrupted;
                Err("interrupted; " + job.Input + " and the files after it were not begun");
                break;
            }
            const int file_status = RunOnFile(session, job);
            // An interrupted file is counted neither as done nor as failed, so it appears among
            // those not done.
            if (file_status == kExitInterrupted) {
                status = kExitInterrupted;
                break;
            }
            if (file_status == kExitOk) {
                ++done;
            } else {
                ++failed;
                // The loop goes on to the next file after a failure; FirstFailure settles which
                // exit code the whole run keeps.
                status = FirstFailure(status, file_status);
            }
        }
        if (jobs.size() > 1) {
            // With 5 files, of which 2 are done, 1 failed and the fourth was interrupted, left is
            // 2: the fourth and the fifth.
            const size_t left = jobs.size() - done - failed;
            Out("files: " + std::to_string(done) + " done, " + std::to_string(failed) + " failed" +
                (left > 0 ? ", " + std::to_string(left) + " not done (interrupted)" : std::string()) + "\n");
        }
        // The modeller is destroyed at the end of this block, so the module must be unloaded only
        // after it, and Host may not point to it any longer.
        session->Host = nullptr;
    }
    if (session->Loaded.Module != nullptr) {
        UnloadPlugin(&session->Loaded);
    }
    return status;
}

// Uses a fixed buffer on the stack and allocates no string, since the heap may be damaged by the
// time it runs. An access violation is shown as 0xc0000005 with the address of the faulting
// instruction.
LONG WINAPI OnCrash(EXCEPTION_POINTERS* info) {
    char line[160];
    std::snprintf(line, sizeof line, "cnp-standin: crashed with exception 0x%08lx at %p\n",
                  static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
                  info->ExceptionRecord->ExceptionAddress);
    std::fputs(line, stderr);
    std::fflush(stderr);
    ExitProcess(kExitCrash);
    // Not reached, as ExitProcess does not return; the signature requires a value.
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace
}  // namespace standin

int wmain(int argc, wchar_t** argv) {
    using namespace standin;
    // Both handlers are in place before any argument is parsed or any plug-in code runs.
    InstallInterruptHandler();
    SetUnhandledExceptionFilter(OnCrash);
    SetConsoleOutputCP(CP_UTF8);
    std::vector<std::string> args;
    for (int k = 1; k < argc; ++k) {
        // Arguments become UTF-8 at once and stay so throughout; they go back to wide text only
        // where a file is opened. The program's own name at index 0 is left out.
        args.push_back(Utf8(argv[k]));
    }
    Session session;
    std::string error;
    if (!ParseStandInOptions(args, &session.Options, &error)) {
        Err(error);
        return kExitUsage;
    }
    if (session.Options.Help) {
        Out(kStandInUsage);
        return kExitOk;
    }
    // Covers the whole run, so a mesh too big for memory ends with its own exit code instead of
    // reaching OnCrash.
    try {
        return RunStandIn(&session);
    } catch (const std::bad_alloc&) {
        Err("out of memory");
        return kExitOutOfMemory;
    }
}
