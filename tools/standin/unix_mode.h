// The Unix permissions of a file an output replaces, kept by its successor.
// The output is a new file renamed over the old one, so under Wine it would
// get the default mode (0644 with the usual umask): a 0600 file would become
// readable by everyone. Win32 names only the read-only bit, and Wine's
// mapping of a file's access list to a mode gives the group the owner's
// rights (0600 would come back 0660), so the mode is copied by the system's
// chmod, run through Wine's own door to Unix programs and waited for.
#pragma once

#include <string>

namespace standin {

/// What CopyUnixMode came to.
enum class ModeCopy {
    Copied,     ///< to has the permission bits of from
    NotOnWine,  ///< not running under Wine: there is no Unix mode to keep
    Failed,     ///< under Wine, but the mode could not be copied
};

/// Gives the file to the permission bits of the file from (both existing,
/// from followed when it is a symbolic link), before to is renamed over it.
ModeCopy CopyUnixMode(const std::wstring& from, const std::wstring& to);

}  // namespace standin
