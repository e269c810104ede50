/*
 * Turns a command line into a filled StandInOptions record, or into one error sentence for the
 * user. ParseStandInOptions walks the arguments once from left to right, storing values as it
 * meets them, and then checks which options may stand together, so the order of options on the
 * line does not matter to those checks. Number parsing goes through two small helpers that accept
 * a text when the whole of it is a number. OutputInFolder is separate from the parsing: it works
 * out an output path from a folder and an input path by text alone, without touching the disk.
 */
#include "standin_options.h"

#include <cerrno>
#include <cstdlib>

// One string built from adjacent literals, so a line break appears where a literal carries its own
// \n. The option list mirrors the branches in ParseStandInOptions by hand: an option added or
// changed there needs its lines edited here too.
const char kStandInUsage[] =
    "Usage: cnp-standin [options] MESH...\n"
    "\n"
    "Runs a Tarvosk mesh-editing plug-in on mesh files, the way the modeller does: in the\n"
    "points mode, with the vertex, face and vertex-bound record arrays on the process heap,\n"
    "answering the plug-in's seven host messages. Prints the plug-in's message boxes and a\n"
    "one-line summary per file, and writes each resulting mesh when asked to.\n"
    "\n"
    "MESH                 STL (binary or ASCII; a triangle soup), OBJ (texture coordinates,\n"
    "                     normals, groups, objects, materials and colours are kept) or PLY\n"
    "                     (ASCII or binary; every vertex and face property is kept). Polygons\n"
    "                     become triangles that cover them, concave ones included.\n"
    "\n"
    "Options:\n"
    "  --plugin DLL       the plug-in (default: \"Connect near points.dll\" beside this program)\n"
    "  -o, --output FILE  write the merged mesh to FILE (one MESH only; .stl, .obj or .ply:\n"
    "                     the input's own format keeps everything it held)\n"
    "  --out-dir DIR      write each merged mesh to DIR under its input's file name; DIR and\n"
    "                     the folders above it are made when missing (an OBJ's material\n"
    "                     library, the .mtl file its mtllib line names, is not copied: the\n"
    "                     output names it as the input did, so copy it to DIR)\n"
    "  --overwrite        allow an output to replace its own input or a read-only file\n"
    "                     (both refused otherwise)\n"
    "  --stl-ascii        write STL as text instead of binary\n"
    "  --drop-degenerate  remove the faces that have two corners on one vertex after the\n"
    "                     weld (the plug-in keeps every face); counted in the summary, with a\n"
    "                     warning when no face is left\n"
    "  --no-weld          read and write only, without running the plug-in\n"
    "  --select-box X0 Y0 Z0 X1 Y1 Z1\n"
    "                     select only the vertices inside this box (default: all vertices)\n"
    "  --select-list FILE select only the vertices whose zero-based indices FILE lists\n"
    "  --distance TEXT    the text typed into the dialog's distance box (default \"5\")\n"
    "  --middle-point on|off\n"
    "                     the dialog's \"Middle point\" check box (default on)\n"
    "  --cancel           click Cancel in the dialog (nothing is written; exit 1)\n"
    "  --interactive      leave the dialog to you (needs a display)\n"
    "  --quiet-boxes      with --interactive, close the plug-in's message boxes at once as well\n"
    "                     (without --interactive they always are); their text is still printed\n"
    "  --mode N           the editing mode the modeller reports (default 1, the points mode)\n"
    "  --language en|ru   the modeller's language, passed to ReturnLabel (default en)\n"
    "  --bench REPS       run the command REPS times on fresh copies of the mesh and print the\n"
    "                     median merge time next to a memcpy pass over the three arrays\n"
    "  --bench-literal    with --bench: also time the step-by-step reference merge in this\n"
    "                     process and compare its result with the plug-in's\n"
    "  -h, --help         show this text\n"
    "\n"
    "The distance rule (the module's own): the leading whole number of the text (after white\n"
    "space, with an optional sign), clamped to 0.1 .. 500; so the distance is 0.1 or a whole\n"
    "number from 1 to 500. \"0.5\" gives 0.1, \"2.5\" gives 2, \"750\" gives 500, \"abc\" gives\n"
    "0.1, and \"4294967297\" gives 1 (the number wraps around at 2^32). The summary shows the\n"
    "text and the distance it gives.\n"
    "\n"
    "Unless --interactive is given the dialog is answered through its controls with the\n"
    "settings above, and message boxes are closed at once (with it, only when --quiet-boxes\n"
    "is given). Relative paths are taken from the current folder. Names that Windows\n"
    "reserves or cannot hold (aux.stl, con.obj, a?b.stl, a name ending in a space, ...) are\n"
    "refused with the reason. Each output is first written to a temporary file beside it\n"
    "(\".NAME.cnp-<16 hex digits>.tmp\", a random name of its own for every run) and put in\n"
    "place only when the run succeeded; a run that fails writes nothing. Runs at once may\n"
    "write one output: each puts a whole file in place, the last one stays. A temporary file\n"
    "that a killed run left is removed by the next run to that output once nothing has\n"
    "touched it for 10 minutes.\n"
    "\n"
    "Ctrl-C at any moment leaves no temporary file: exit 130 means the output under way was\n"
    "not put in place (whatever was there stays as it was; with several files, those done\n"
    "before are in place); once the last output is in place the run ends with its own code.\n"
    "\n"
    "The merge time is measured from the modeller's answer to the last get request to the\n"
    "arrival of the first set request.\n"
    "\n"
    "Exit codes: 0 done (every output written); 1 the command failed or was cancelled;\n"
    "2 bad command line; 3 a mesh cannot be read or has no faces; 4 the DLL cannot be loaded\n"
    "or is not a mesh-editing plug-in; 5 an output cannot be written (or names its input,\n"
    "or is read-only, without --overwrite); 6 the plug-in broke the host protocol; 7 out of\n"
    "memory; 8 crashed; 130 interrupted (Ctrl-C) before the output was put in place. With\n"
    "several files, the first failure's code; the other files are still done.\n";

namespace {

// Accepts the text when strtof stops exactly at its end: "1.5" passes, while "1.5x" stops at the x
// and fails. *value is written even when a non-empty text is refused, so callers must go by the
// result.
bool ParseFloat(const std::string& text, float* value) {
    // Needed because strtof consumes nothing from an empty text, which leaves end equal to the end
    // of the text and would count as a success.
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    *value = std::strtof(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

// Decimal counterpart of ParseFloat, with the same whole-text rule. It refuses what does not fit
// in a long long; narrower limits are left to the caller.
bool ParseLong(const std::string& text, long long* value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    // strtoll reports overflow through errno and does not clear it on success, so an error left by
    // an earlier call would make a good number look out of range.
    errno = 0;
    *value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && end == text.c_str() + text.size();
}

// "/?" has no leading dash, so without this test it would be taken for a mesh file name.
bool IsWindowsFlag(const std::string& a) { return a == "/?"; }

}  // namespace

// Keeps what follows the last slash or backslash of input and puts folder in front. With folder
// "out", "in/a.stl" gives "out\a.stl"; with "out/" it gives "out/a.stl", as a separator already
// there is not doubled. Two inputs with the same file name in different folders give the same
// result.
std::string OutputInFolder(const std::string& folder, const std::string& input) {
    const size_t slash = input.find_last_of("/\\");
    std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
    // Must come before folder.back(), which is undefined on an empty string.
    if (folder.empty()) {
        return name;
    }
    const char last = folder.back();
    return last == '/' || last == '\\' ? folder + name : folder + "\\" + name;
}

// Expects args without the program name, since parsing starts at index 0, and *o already holding
// its defaults, since options that are not given are mostly left untouched. On false, *error says
// why and *o may be partly filled. On true with Help set, the combination checks were skipped.
bool ParseStandInOptions(const std::vector<std::string>& args, StandInOptions* o, std::string* error) {
    // Kept apart from *o because a value equal to its default leaves no trace there: "--distance
    // 5" must still clash with --interactive.
    bool dialog_answered = false;  // --distance, --middle-point or --cancel given
    auto need = [&](size_t at, size_t count, const std::string& name) {
        // The values sit at indices at + 1 to at + count, so the last must be below the size. With
        // 3 arguments, an option at index 1 may take one value (2 < 3), but one at index 2 may not
        // (3 >= 3).
        if (at + count >= args.size()) {
            *error = name + " needs " + std::to_string(count) + (count == 1 ? " value" : " values");
            return false;
        }
        return true;
    };
    for (size_t k = 0; k < args.size(); ++k) {
        // The reference stays on the option itself while k moves on to its values, so later uses
        // of a in this pass still name the option.
        const std::string& a = args[k];
        if (a == "-h" || a == "--help" || IsWindowsFlag(a)) {
            o->Help = true;
        } else if (a == "--plugin" || a == "-o" || a == "--output" || a == "--out-dir" || a == "--select-list") {
            if (!need(k, 1, a)) return false;
            // The next argument is taken as the value even when it begins with a dash.
            const std::string& value = args[++k];
            // The checks after the loop read an empty path as "option not given", so an empty
            // value would slip past them unnoticed.
            if (value.empty()) {
                *error = a + " needs a path, not an empty text";
                return false;
            }
            std::string* target = a == "--plugin" ? &o->PluginPath
                                  : a == "--out-dir" ? &o->OutDir
                                  : a == "--select-list" ? &o->SelectList
                                                         : &o->Output;
            *target = value;
        } else if (a == "--overwrite") {
            o->Overwrite = true;
        } else if (a == "--stl-ascii") {
            o->StlAscii = true;
        } else if (a == "--drop-degenerate") {
            o->DropDegenerate = true;
        } else if (a == "--no-weld") {
            o->NoWeld = true;
        } else if (a == "--select-box") {
            // Checked up front so that the loop below can index six arguments ahead without
            // running off the end.
            if (!need(k, 6, a)) return false;
            for (int c = 0; c < 6; ++c) {
                if (!ParseFloat(args[k + 1 + c], &o->Box[c])) {
                    *error = "--select-box: \"" + args[k + 1 + c] + "\" is not a number";
                    return false;
                }
            }
            o->HaveBox = true;
            // Stops on the sixth number; the loop's own ++k then steps to the next argument.
            k += 6;
        } else if (a == "--distance") {
            if (!need(k, 1, a)) return false;
            // Stored as raw text, even when it is no number, because turning it into a distance is
            // the plug-in's rule, described in the usage text.
            o->DistanceText = args[++k];
            dialog_answered = true;
        } else if (a == "--middle-point") {
            if (!need(k, 1, a)) return false;
            const std::string& v = args[++k];
            if (v != "on" && v != "off") {
                *error = "--middle-point takes on or off, not \"" + v + "\"";
                return false;
            }
            o->MiddlePoint = v == "on" ? 1 : 0;
            dialog_answered = true;
        } else if (a == "--cancel") {
            o->Cancel = true;
            dialog_answered = true;
        } else if (a == "--interactive") {
            o->Interactive = true;
        } else if (a == "--quiet-boxes") {
            o->QuietBoxes = true;
        } else if (a == "--mode") {
            long long mode = 0;
            if (!need(k, 1, a)) return false;
            // ParseLong works in 64 bits, so 2147483648 parses and is then refused here instead of
            // being changed by the cast to int32_t.
            if (!ParseLong(args[++k], &mode) || mode < INT32_MIN || mode > INT32_MAX) {
                *error = "--mode takes a whole number";
                return false;
            }
            o->Mode = static_cast<int32_t>(mode);
        } else if (a == "--language") {
            if (!need(k, 1, a)) return false;
            const std::string& v = args[++k];
            if (v != "en" && v != "ru") {
                *error = "--language takes en or ru, not \"" + v + "\"";
                return false;
            }
            o->Language = v == "en" ? 1 : 0;
        } else if (a == "--bench") {
            long long reps = 0;
            if (!need(k, 1, a)) return false;
            // Refusing 0 lets the checks below read BenchReps == 0 as "no --bench".
            if (!ParseLong(args[++k], &reps) || reps < 1 || reps > 1000) {
                *error = "--bench takes a repetition count from 1 to 1000";
                return false;
            }
            o->BenchReps = static_cast<int>(reps);
        } else if (a == "--bench-literal") {
            o->BenchLiteral = true;
        } else if (a.size() > 1 && a[0] == '-') {
            *error = "unknown option " + a + " (see --help)";
            return false;
        } else {
            // A lone "-" also lands here, since the unknown-option test asks for more than one
            // character.
            o->Meshes.push_back(a);
        }
    }
    // Help wins over the checks below, so "--help" needs no mesh. A malformed option anywhere on
    // the line still fails first, inside the loop.
    if (o->Help) {
        return true;
    }
    if (o->Meshes.empty()) {
        *error = "no mesh file given (see --help)";
        return false;
    }
    if (!o->Output.empty() && !o->OutDir.empty()) {
        *error = "-o and --out-dir exclude each other";
        return false;
    }
    // One -o path cannot hold several results; --out-dir derives a name per input instead.
    if (!o->Output.empty() && o->Meshes.size() > 1) {
        *error = "-o names one output but " + std::to_string(o->Meshes.size()) +
                 " mesh files are given; use --out-dir DIR for several";
        return false;
    }
    if (o->HaveBox && !o->SelectList.empty()) {
        *error = "--select-box and --select-list exclude each other";
        return false;
    }
    if (o->BenchLiteral && o->BenchReps == 0) {
        *error = "--bench-literal needs --bench";
        return false;
    }
    if (o->Interactive && (dialog_answered || o->BenchReps > 0)) {
        *error = "--interactive leaves the dialog to you; it excludes --distance, --middle-point, --cancel and --bench";
        return false;
    }
    // Without a plug-in run there is no dialog to answer, no merge to time and no weld to leave
    // degenerate faces. The selection options are not refused here.
    if (o->NoWeld && (dialog_answered || o->Interactive || o->BenchReps > 0 || o->DropDegenerate)) {
        *error = "--no-weld runs no plug-in; it excludes the dialog's options, --bench and --drop-degenerate";
        return false;
    }
    // Done after the loop because --interactive may come anywhere on the line. As a result,
    // --quiet-boxes makes a difference only together with --interactive.
    if (!o->Interactive) {
        o->QuietBoxes = true;
    }
    return true;
}
