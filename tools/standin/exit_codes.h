// The stand-in's exit codes (listed for users by kStandInUsage and the
// README), and the one code of a run over several files.
#pragma once

namespace standin {

constexpr int kExitOk = 0;              ///< done: every output in place
constexpr int kExitRunFailed = 1;       ///< the command failed or was cancelled
constexpr int kExitUsage = 2;           ///< bad command line
constexpr int kExitBadMesh = 3;         ///< a mesh cannot be read or has no faces
constexpr int kExitBadPlugin = 4;       ///< the DLL cannot be loaded or is not a plug-in of its kind
constexpr int kExitCannotWrite = 5;     ///< an output cannot be written (or names its input, or is read-only)
constexpr int kExitProtocolFault = 6;   ///< the plug-in broke the host protocol
constexpr int kExitOutOfMemory = 7;
constexpr int kExitCrash = 8;
constexpr int kExitInterrupted = 130;   ///< Ctrl-C: the output under way was not put in place

/// The code of a run over several files once another file has ended with
/// file_status: the first failure's code, so that a later failure of another
/// kind does not hide what went wrong first. so_far is the code until then
/// (kExitOk when every file before succeeded).
inline int FirstFailure(int so_far, int file_status) { return so_far != kExitOk ? so_far : file_status; }

}  // namespace standin
