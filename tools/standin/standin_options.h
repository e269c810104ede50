// The stand-in's command line: which mesh files, what the dialog is told,
// where the results go. Platform-free; every text is UTF-8 and every path is
// kept as typed (the program resolves it against its working folder).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct StandInOptions {
    std::vector<std::string> Meshes;   ///< input files, in order
    std::string PluginPath;            ///< empty: the DLL beside the program
    std::string Output;                ///< -o: the one output file
    std::string OutDir;                ///< --out-dir: each output under its input's file name
    bool Overwrite = false;            ///< an output may replace its own input
    bool StlAscii = false;
    bool DropDegenerate = false;
    bool NoWeld = false;               ///< read and write only; the plug-in is not run
    bool HaveBox = false;
    float Box[6] = {};
    std::string SelectList;
    bool Interactive = false;          ///< the dialog waits for the person at the desk
    std::string DistanceText = "5";    ///< the dialog's own default text
    int32_t MiddlePoint = 1;           ///< the dialog's own default
    bool Cancel = false;
    bool QuietBoxes = false;           ///< close message boxes at once (always so unless interactive)
    int32_t Mode = 1;                  ///< the editing mode reported (1: points)
    int32_t Language = 1;              ///< ReturnLabel's argument: 1 English, 0 Russian
    int BenchReps = 0;
    bool BenchLiteral = false;
    bool Help = false;
};

/// Parses args (without the program's name). On failure returns false with
/// a message in error that names the offending option or value.
bool ParseStandInOptions(const std::vector<std::string>& args, StandInOptions* options, std::string* error);

/// The output file of input under --out-dir folder: the folder joined with
/// the input's file name (the part after its last '/' or '\').
std::string OutputInFolder(const std::string& folder, const std::string& input);

/// The text of --help.
extern const char kStandInUsage[];
