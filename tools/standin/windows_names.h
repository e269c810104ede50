// Names that Linux allows but Windows reserves or cannot hold: the stand-in
// is a Windows program, so under Wine such a name opens a device, fails with
// an unrelated error or names another file. Found before the file is used,
// and named with the reason. Platform-free; paths are UTF-8 as typed.
#pragma once

#include <string>

/// Why path cannot name a file for a Windows program, or "" when it can.
/// Every part between separators ('\' and '/') is checked, but a drive
/// ("C:") and "." or ".."; a path that starts "\\?\" or "\\.\" is taken as
/// literal and passes. The reasons: a device name (CON, PRN, AUX, NUL,
/// CONIN$, CONOUT$, COM1-9, LPT1-9, with or without an extension), one of
/// < > : " | ? * or a control character (a tab, say), a trailing space or
/// dot (dropped by Windows, so another file is named). The text names the
/// part and says why, as in "\"aux\" is a device name Windows reserves ...".
std::string WindowsNameProblem(const std::string& path);

/// WindowsNameProblem, and for an output also whether the file name and the
/// name of its temporary file (".NAME.cnp-<16 hex>.tmp", 26 bytes more) fit
/// the 255 bytes a file name may have on Linux.
std::string OutputNameProblem(const std::string& path);

/// A hint for a file not found whose path holds a backslash: under Windows
/// it separates folders, so a Linux file whose own name holds one cannot be
/// named. Empty when path holds none.
std::string BackslashHint(const std::string& path);
