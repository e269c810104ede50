#include "output_file.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

#include "file_access.h"

namespace standin {
namespace {

// Opens a file or folder only to ask what it is.
HANDLE OpenForIdentity(const std::wstring& path) {
    return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::wstring Lower(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return wchar_t(std::towlower(c)); });
    return text;
}

std::wstring FolderOf(const std::wstring& full_path) {
    const size_t slash = full_path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : full_path.substr(0, slash);
}

std::wstring FileNameOf(const std::wstring& full_path) {
    const size_t slash = full_path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? full_path : full_path.substr(slash + 1);
}

// A name beside target that no other run picks: the process id and a count.
std::wstring TemporaryBeside(const std::wstring& target) {
    static unsigned counter = 0;
    ++counter;
    return FolderOf(target) + L"\\." + FileNameOf(target) + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(counter) + L".tmp";
}

bool WriteAll(HANDLE file, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = DWORD(std::min<size_t>(bytes.size() - done, size_t(1) << 24));
        DWORD wrote = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0) {
            return false;
        }
        done += wrote;
    }
    return true;
}

}  // namespace

std::wstring FullPath(const std::wstring& path) {
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return path;
    }
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, &full[0], nullptr);
    full.resize(length);
    // Long names of the parts that exist: the file itself, or else its folder.
    for (const bool whole : {true, false}) {
        const std::wstring part = whole ? full : FolderOf(full);
        const DWORD long_size = GetLongPathNameW(part.c_str(), nullptr, 0);
        if (long_size == 0) {
            continue;
        }
        std::wstring long_part(long_size, L'\0');
        long_part.resize(GetLongPathNameW(part.c_str(), &long_part[0], long_size));
        return whole ? long_part : long_part + L"\\" + FileNameOf(full);
    }
    return full;
}

bool SameFile(const std::wstring& a, const std::wstring& b) {
    HANDLE first = OpenForIdentity(a);
    HANDLE second = OpenForIdentity(b);
    bool same = false;
    bool decided = false;
    if (first != INVALID_HANDLE_VALUE && second != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION x{};
        BY_HANDLE_FILE_INFORMATION y{};
        if (GetFileInformationByHandle(first, &x) && GetFileInformationByHandle(second, &y)) {
            same = x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
                   x.nFileIndexLow == y.nFileIndexLow;
            decided = true;
        }
    }
    if (first != INVALID_HANDLE_VALUE) CloseHandle(first);
    if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
    return decided ? same : Lower(FullPath(a)) == Lower(FullPath(b));
}

bool PrepareOutput(const std::wstring& target, PendingOutput* pending, std::string* error) {
    pending->Name = Utf8(target);
    pending->Target = FullPath(target);
    const std::wstring folder = FolderOf(pending->Target);
    if (IsFolder(pending->Target)) {
        *error = pending->Name + ": is a folder; name the output file inside it";
        return false;
    }
    if (!IsFolder(folder)) {
        *error = pending->Name + ": the folder " + Utf8(folder) + " does not exist";
        return false;
    }
    pending->Temporary = TemporaryBeside(pending->Target);
    HANDLE probe = CreateFileW(pending->Temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        *error = pending->Name + ": cannot write in its folder " + Utf8(folder) + ": " +
                 SystemErrorText(GetLastError());
        return false;
    }
    CloseHandle(probe);
    return true;
}

bool CommitOutput(const PendingOutput& pending, const std::string& bytes, std::string* error) {
    HANDLE file = CreateFileW(pending.Temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = pending.Name + ": cannot create its temporary file: " + SystemErrorText(GetLastError());
        return false;
    }
    const bool wrote = WriteAll(file, bytes) && FlushFileBuffers(file);
    const DWORD write_error = GetLastError();
    CloseHandle(file);
    if (!wrote) {
        DeleteFileW(pending.Temporary.c_str());
        *error = pending.Name + ": cannot write: " + SystemErrorText(write_error);
        return false;
    }
    if (!MoveFileExW(pending.Temporary.c_str(), pending.Target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD move_error = GetLastError();
        DeleteFileW(pending.Temporary.c_str());
        *error = pending.Name + ": cannot put the written file in place: " + SystemErrorText(move_error);
        return false;
    }
    return true;
}

}  // namespace standin
