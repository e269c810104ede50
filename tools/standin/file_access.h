// Files as the stand-in's user names them: wide-character paths, whole-file
// reads, and error texts that name the file and say what is wrong with it.
#pragma once

#include <string>

#include "mesh_formats.h"

namespace standin {

/// The 8-bit text of a wide string in a code page (CP_UTF8, CP_ACP, ...).
std::string CodePageText(const std::wstring& text, unsigned code_page);

/// UTF-8 text of a wide string, and back.
std::string Utf8(const std::wstring& text);
std::wstring Wide(const std::string& utf8);

/// The system's text for a Win32 error code, in UTF-8, one line. Texts that
/// the system writes with a place for the file's name ("%1 is not a valid
/// Win32 application") come without it: the caller names the file.
std::string SystemErrorText(unsigned long code);

/// Whether path names an existing folder.
bool IsFolder(const std::wstring& path);

/// Makes the folder path and every missing folder above it, as mkdir -p
/// does; true when it exists as a folder afterwards. On failure error says
/// what is wrong (a part of it is a file; the system's reason).
bool MakeFolders(const std::wstring& path, std::string* error);

/// Reads the whole file, reporting the bytes read to progress (null: none)
/// every few megabytes. On failure error says "NAME: what is wrong", NAME
/// being the path as given (a folder is named as one, not "access denied").
bool ReadWholeFile(const std::wstring& path, std::string* bytes, std::string* error,
                   const MeshProgress* progress = nullptr);

}  // namespace standin
