#include "output_file.h"

#include <windows.h>
#include <ntsecapi.h>

#include <algorithm>
#include <cstdint>
#include <cwctype>

#include "file_access.h"
#include "interruption.h"
#include "temporary_name.h"
#include "unix_mode.h"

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

// 64 bits from the system's generator; should it fail, bits from the clock,
// the process and a count, which CREATE_NEW and its retries make do with.
uint64_t RandomBits() {
    uint64_t bits = 0;
    if (RtlGenRandom(&bits, sizeof bits)) {
        return bits;
    }
    static unsigned count = 0;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    bits = uint64_t(now.QuadPart) * 0x9E3779B97F4A7C15ull;
    return bits ^ (uint64_t(GetCurrentProcessId()) << 32) ^ ++count;
}

// Marks an open file to be deleted when its last handle closes (also when the
// process is killed), or takes the mark back.
bool MarkForDeletion(HANDLE file, bool remove) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// The byte a live run keeps locked on its temporary file: another run takes
// a file whose lock it can get for a stale one.
bool LockLiveByte(HANDLE file, DWORD flags) {
    OVERLAPPED at{};
    return LockFileEx(file, flags, 0, 1, 0, &at) != 0;
}

// Creates a temporary file beside target under a random name no other file
// has (CREATE_NEW, a new name for each collision). Sets *name; returns the
// handle, or INVALID_HANDLE_VALUE with the system's error in GetLastError.
HANDLE CreateTemporaryBeside(const std::wstring& target, DWORD flags, std::wstring* name) {
    const std::wstring folder = FolderOf(target) + L"\\";
    const std::wstring file_name = FileNameOf(target);
    for (int attempt = 0; attempt < 16; ++attempt) {
        *name = folder + TemporaryNameFor(file_name, RandomBits());
        HANDLE file = CreateFileW(name->c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, flags, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            return file;
        }
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
            SetLastError(code);
            return INVALID_HANDLE_VALUE;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

// Seconds since the file was last written, from its directory entry.
double SecondsSinceWritten(const WIN32_FIND_DATAW& entry) {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const uint64_t a = (uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    const uint64_t b = (uint64_t(entry.ftLastWriteTime.dwHighDateTime) << 32) | entry.ftLastWriteTime.dwLowDateTime;
    return a > b ? double(a - b) / 1e7 : 0.0;
}

// Removes the temporary files of target that runs killed before their
// clean-up left: our own naming, untouched for long, and no live run's lock
// on them. Names what it removed in *removed, one a line.
void RemoveStaleTemporaries(const std::wstring& target, std::wstring* removed) {
    const std::wstring folder = FolderOf(target) + L"\\";
    const std::wstring file_name = FileNameOf(target);
    WIN32_FIND_DATAW entry{};
    HANDLE listing = FindFirstFileW((folder + TemporaryPatternFor(file_name)).c_str(), &entry);
    if (listing == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !IsTemporaryNameOf(entry.cFileName, file_name) ||
            SecondsSinceWritten(entry) < kStaleTemporarySeconds) {
            continue;
        }
        const std::wstring path = folder + entry.cFileName;
        // A run killed just before its rename leaves the file with the
        // attributes of the output it was to replace, read-only perhaps.
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
            SetFileAttributesW(path.c_str(), entry.dwFileAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
        }
        // Every sharing allowed, so that the lock decides: a writer of this
        // Wine session keeps the file from opening at all, one of another
        // session (another server, which holds the lock as a Unix lock) or
        // any other program holds the byte.
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            continue;
        }
        if (LockLiveByte(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY) && MarkForDeletion(file, true)) {
            *removed += path + L"\n";
        }
        CloseHandle(file);
    } while (FindNextFileW(listing, &entry));
    FindClose(listing);
}

// Whether a failed rename may succeed in a moment: another process has the
// destination open (a viewer, a virus scanner, another run's rename).
bool MayPassSoon(DWORD code, const std::wstring& target) {
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) {
        return true;
    }
    const DWORD attributes = GetFileAttributesW(target.c_str());
    return code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
}

// Writes bytes in pieces, stopping between them at an interrupt and
// reporting each to progress (may be null).
bool WriteAll(HANDLE file, const std::string& bytes, bool* interrupted, const MeshProgress* progress) {
    size_t done = 0;
    while (done < bytes.size()) {
        if (Interrupted()) {
            *interrupted = true;
            return false;
        }
        const DWORD chunk = DWORD(std::min<size_t>(bytes.size() - done, size_t(1) << 20));
        DWORD wrote = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0) {
            return false;
        }
        done += wrote;
        if (progress != nullptr && progress->Report != nullptr) {
            progress->Report(progress->Context, done, bytes.size());
        }
        ReachedMoment("write");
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

bool PrepareOutput(const std::wstring& target, bool replace_read_only, PendingOutput* pending, std::string* error) {
    pending->Name = Utf8(target);
    pending->Target = FullPath(target);
    pending->Temporary.clear();
    pending->StaleRemoved.clear();
    const std::wstring folder = FolderOf(pending->Target);
    if (IsFolder(pending->Target)) {
        *error = pending->Name + ": is a folder; name the output file inside it";
        return false;
    }
    if (!IsFolder(folder)) {
        *error = pending->Name + ": the folder " + Utf8(folder) + " does not exist";
        return false;
    }
    const DWORD attributes = GetFileAttributesW(pending->Target.c_str());
    pending->ReplaceReadOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (pending->ReplaceReadOnly && !replace_read_only) {
        *error = pending->Name + ": is read-only; nothing was done. Give --overwrite to replace it";
        return false;
    }
    RemoveStaleTemporaries(pending->Target, &pending->StaleRemoved);
    std::wstring probe_name;
    HANDLE probe = CreateTemporaryBeside(pending->Target, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                         &probe_name);
    if (probe == INVALID_HANDLE_VALUE) {
        *error = pending->Name + ": cannot write in its folder " + Utf8(folder) + ": " +
                 SystemErrorText(GetLastError());
        return false;
    }
    CloseHandle(probe);
    return true;
}

CommitResult CommitOutput(PendingOutput* pending, const std::string& bytes, std::string* error,
                          const MeshProgress* progress) {
    BeginTemporary();
    HANDLE file = CreateTemporaryBeside(pending->Target, FILE_ATTRIBUTE_NORMAL, &pending->Temporary);
    if (file == INVALID_HANDLE_VALUE) {
        *error = pending->Name + ": cannot create its temporary file: " + SystemErrorText(GetLastError());
        EndTemporary(false);
        return CommitResult::Failed;
    }
    // Marked, the file goes with its handle, however the process ends.
    MarkForDeletion(file, true);
    LockLiveByte(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY);
    bool interrupted = false;
    const bool wrote =
        WriteAll(file, bytes, &interrupted, progress) && FlushFileBuffers(file) && MarkForDeletion(file, false);
    const DWORD write_error = GetLastError();
    if (!wrote) {
        MarkForDeletion(file, true);
        CloseHandle(file);
        DeleteFileW(pending->Temporary.c_str());
        EndTemporary(false);
        if (interrupted) {
            return CommitResult::Interrupted;
        }
        *error = pending->Name + ": cannot write: " + SystemErrorText(write_error);
        return CommitResult::Failed;
    }
    CloseHandle(file);
    // The file replaced passes its permissions on: its Unix mode under Wine,
    // the read-only attribute everywhere. (Before the target's own read-only
    // attribute is taken away for the rename.)
    const DWORD old_attributes = GetFileAttributesW(pending->Target.c_str());
    const bool replaces = old_attributes != INVALID_FILE_ATTRIBUTES && (old_attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    if (replaces && CopyUnixMode(pending->Target, pending->Temporary) == ModeCopy::Failed) {
        pending->Warning = pending->Name + ": the permissions of the file it replaced could not be kept (chmod failed)";
    }
    const bool read_only = replaces && (old_attributes & FILE_ATTRIBUTE_READONLY) != 0;
    // Cleared for the rename only where --overwrite allowed it (PrepareOutput).
    const bool cleared = read_only && pending->ReplaceReadOnly;
    if (read_only) {
        SetFileAttributesW(pending->Temporary.c_str(), FILE_ATTRIBUTE_READONLY);
    }
    if (cleared) {
        SetFileAttributesW(pending->Target.c_str(), old_attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    }
    DWORD move_error = ERROR_SUCCESS;
    for (unsigned attempt = 0;; ++attempt) {
        if (MoveFileExW(pending->Temporary.c_str(), pending->Target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            EndTemporary(true);
            return CommitResult::Placed;
        }
        move_error = GetLastError();
        const unsigned delay = RenameRetryDelayMs(attempt + 1);
        if (delay == 0 || Interrupted() || !MayPassSoon(move_error, pending->Target)) {
            break;
        }
        Sleep(delay);
    }
    // A read-only file cannot be deleted.
    SetFileAttributesW(pending->Temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(pending->Temporary.c_str());
    if (cleared) {
        const DWORD attributes = GetFileAttributesW(pending->Target.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            SetFileAttributesW(pending->Target.c_str(), attributes | FILE_ATTRIBUTE_READONLY);
        }
    }
    EndTemporary(false);
    if (Interrupted()) {
        return CommitResult::Interrupted;
    }
    *error = pending->Name + ": cannot put the written file in place: " + SystemErrorText(move_error);
    return CommitResult::Failed;
}

}  // namespace standin
