// Output files that are never half written and never replace the input by
// mistake: the result goes to a temporary file beside its destination, under
// a random name no other run picks, and is renamed into place only after the
// run succeeded. A run that is killed leaves no temporary file either: the
// file is marked for deletion for as long as it is written.
#pragma once

#include <string>

#include "mesh_formats.h"

namespace standin {

/// path made absolute against the current folder, "." and ".." resolved,
/// short (8.3) names of existing parts spelt out in full.
std::wstring FullPath(const std::wstring& path);

/// Whether a and b name the same file: when both exist, the same volume and
/// file index (so another spelling, a short name or a hard link counts);
/// otherwise the same full path, ignoring letter case.
bool SameFile(const std::wstring& a, const std::wstring& b);

/// An output on its way.
struct PendingOutput {
    std::wstring Target;     ///< full path of the destination
    std::wstring Temporary;  ///< the temporary file of the last write, beside it (empty before)
    std::string Name;        ///< the destination as given, for messages
    bool ReplaceReadOnly = false;  ///< the destination is read-only and may be replaced
    std::wstring StaleRemoved;     ///< stale temporary files PrepareOutput removed, one name a line
    std::string Warning;           ///< what CommitOutput could not keep of the file it replaced; empty: all
};

/// How long a temporary file of an output must have been left alone before
/// another run takes it for stale: a live run writes to its file all the time
/// and renames it as soon as it is written.
constexpr unsigned kStaleTemporarySeconds = 600;

/// Checks before any work that the output can be written: its folder exists,
/// it is not a folder itself, it is not read-only (unless replace_read_only),
/// and a temporary file can be created in that folder (it is created and
/// deleted again). Removes the temporary files of this output that earlier
/// runs left behind (killed before their clean-up): those of our own naming,
/// untouched for kStaleTemporarySeconds and held by no live run; their names
/// go to pending->StaleRemoved. On failure error names the file and what is
/// wrong.
bool PrepareOutput(const std::wstring& target, bool replace_read_only, PendingOutput* pending, std::string* error);

/// What CommitOutput came to.
enum class CommitResult {
    Placed,       ///< the destination holds the bytes
    Failed,       ///< error says why; the destination is as it was
    Interrupted,  ///< Ctrl-C came while writing; the destination is as it was
};

/// Writes bytes to a fresh temporary file and renames it over the
/// destination, retrying for about two seconds while another process has the
/// destination open. A file replaced passes on its permissions (its Unix
/// mode under Wine, its read-only attribute); what could not be kept is in
/// pending->Warning. The rename replaces the name: a symbolic link named as
/// the destination becomes the new file (what it pointed to stays as it
/// was), and other hard links of the old file keep the old contents.
/// Whatever the result, the temporary file is gone afterwards
/// (pending->Temporary names it), and a failed rename leaves the
/// destination's read-only attribute as it was.
/// The bytes written go to progress (null: nowhere) as they are written.
CommitResult CommitOutput(PendingOutput* pending, const std::string& bytes, std::string* error,
                          const MeshProgress* progress = nullptr);

}  // namespace standin
