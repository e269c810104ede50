/*
 * Converts text between UTF-16 and 8-bit code pages, turns Win32 error codes into one-line
 * messages, makes folders and reads whole files. MakeFolders and ReadWholeFile return false on
 * failure and leave a UTF-8 message in error, built from the path through Utf8 and, where the
 * system gave a reason, SystemErrorText. Nothing is kept between calls, so the functions need no
 * set-up and no order.
 */
#include "file_access.h"

#include <windows.h>

#include <algorithm>

namespace standin {

std::string CodePageText(const std::wstring& text, unsigned code_page) {
    if (text.empty()) {
        return "";
    }
    const int length = static_cast<int>(text.size());
    // The first call has no output buffer and only returns the size needed; the second fills a
    // string of exactly that size. The length is passed explicitly, so no terminating null is
    // counted or written. Wide works the same way in the other direction.
    const int size = WideCharToMultiByte(code_page, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size), '\0');
    WideCharToMultiByte(code_page, 0, text.data(), length, &out[0], size, nullptr, nullptr);
    return out;
}

std::string Utf8(const std::wstring& text) { return CodePageText(text, CP_UTF8); }

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) {
        return L"";
    }
    const int length = static_cast<int>(utf8.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    std::wstring out(size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, &out[0], size);
    return out;
}

std::string SystemErrorText(unsigned long code) {
    if (code == ERROR_BAD_EXE_FORMAT) {
        // The system's own text is "%1 is not a valid Win32 application".
        return "not a 32-bit Windows DLL (error 193)";
    }
    wchar_t* buffer = nullptr;
    // The system allocates the text itself and stores its address in buffer, which is why a
    // pointer to the pointer is passed and LocalFree must follow. No arguments are given for
    // inserts, so marks such as %1 stay in the text.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
    if (buffer != nullptr) {
        LocalFree(buffer);
    }
    // Inserts left unfilled would read as part of the message.
    for (size_t at = text.find(L"%1"); at != std::wstring::npos; at = text.find(L"%1")) {
        text.replace(at, 2, L"the file");
    }
    // System texts usually end in a full stop and a line break. Without them the code can follow
    // on the same line: "Access is denied.\r\n" for code 5 becomes "Access is denied (error 5)".
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                             text.back() == L'.')) {
        text.pop_back();
    }
    if (text.empty()) {
        return "error " + std::to_string(code);
    }
    return Utf8(text) + " (error " + std::to_string(code) + ")";
}

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool MakeFolders(const std::wstring& path, std::string* error) {
    std::wstring folder = path;
    // With a trailing separator left on, the parent of "a\b\" would come out as "a\b", the folder
    // itself. A lone "\" is kept.
    while (folder.size() > 1 && (folder.back() == L'\\' || folder.back() == L'/')) {
        folder.pop_back();
    }
    if (IsFolder(folder)) {
        return true;
    }
    if (GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES) {
        *error = Utf8(folder) + " is a file, not a folder";
        return false;
    }
    // Parents are made first, by recursion. For "C:\a\b" the call is repeated for "C:\a", where
    // the separator follows a colon and the climb stops; "C:\a" is created, then "C:\a\b".
    const size_t slash = folder.find_last_of(L"\\/");
    // A drive ("C:") or the root ends the climb; the system then answers.
    if (slash != std::wstring::npos && slash > 0 && folder[slash - 1] != L':' &&
        !MakeFolders(folder.substr(0, slash), error)) {
        return false;
    }
    if (!CreateDirectoryW(folder.c_str(), nullptr)) {
        const DWORD code = GetLastError();
        // Another process may have made the folder since the check above, which is no failure.
        if (code != ERROR_ALREADY_EXISTS) {
            *error = "cannot make the folder " + Utf8(folder) + ": " + SystemErrorText(code);
            return false;
        }
    }
    return true;
}

bool ReadWholeFile(const std::wstring& path, std::string* bytes, std::string* error,
                   const MeshProgress* progress) {
    if (IsFolder(path)) {
        *error = Utf8(path) + ": is a folder, not a file";
        return false;
    }
    // Sharing for reading only keeps others from opening the file for writing meanwhile, so the
    // size taken below should hold until the end. A file already open for writing elsewhere fails
    // here.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        *error = Utf8(path) + ": " +
                 (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? std::string("no such file")
                                                                                : "cannot open: " +
                                                                                      SystemErrorText(code));
        return false;
    }
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(file, &size) != 0;
    if (ok && size.QuadPart > LONGLONG(0x7FFFFFFF)) {
        CloseHandle(file);
        *error = Utf8(path) + ": the file is larger than 2 GB, more than a 32-bit program can hold";
        return false;
    }
    if (ok) {
        bytes->resize(size_t(size.QuadPart));
        size_t done = 0;
        while (ok && done < bytes->size()) {
            // Each read asks for at most 4 MiB, so a 10 MiB file arrives as 4, 4 and 2, with a
            // progress report after each. An empty file skips the loop and succeeds with empty
            // bytes and no report.
            const DWORD chunk = DWORD(std::min<size_t>(bytes->size() - done, size_t(1) << 22));
            DWORD got = 0;
            // A read that succeeds with 0 bytes means the file ended early; counting it as a
            // failure keeps the loop from running forever.
            ok = ReadFile(file, &(*bytes)[done], chunk, &got, nullptr) != 0 && got > 0;
            done += got;
            if (progress != nullptr && progress->Report != nullptr) {
                progress->Report(progress->Context, done, bytes->size());
            }
        }
    }
    const DWORD code = GetLastError();
    CloseHandle(file);
    if (!ok) {
        *error = Utf8(path) + ": cannot read: " + SystemErrorText(code);
        return false;
    }
    return true;
}

}  // namespace standin
