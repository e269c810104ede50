// Output files that are never half written and never replace the input by
// mistake: the result goes to a temporary file beside its destination and is
// renamed into place only after the run succeeded.
#pragma once

#include <string>

namespace standin {

/// path made absolute against the current folder, "." and ".." resolved,
/// short (8.3) names of existing parts spelt out in full.
std::wstring FullPath(const std::wstring& path);

/// Whether a and b name the same file: when both exist, the same volume and
/// file index (so another spelling, a short name or a hard link counts);
/// otherwise the same full path, ignoring letter case.
bool SameFile(const std::wstring& a, const std::wstring& b);

/// An output on its way: where it goes and the temporary file that holds it
/// until then.
struct PendingOutput {
    std::wstring Target;     ///< full path of the destination
    std::wstring Temporary;  ///< beside it, in the same folder
    std::string Name;        ///< the destination as given, for messages
};

/// Checks before any work that the output can be written: its folder exists,
/// it is not a folder itself, and a temporary file can be created in that
/// folder (it is created and deleted again). On failure error names the
/// file and what is wrong.
bool PrepareOutput(const std::wstring& target, PendingOutput* pending, std::string* error);

/// Writes bytes to the temporary file and renames it over the destination.
/// On failure the destination is as it was and the temporary file is gone.
bool CommitOutput(const PendingOutput& pending, const std::string& bytes, std::string* error);

}  // namespace standin
