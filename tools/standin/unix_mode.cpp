#include "unix_mode.h"

#include <windows.h>

namespace standin {
namespace {

// Wine's exports: the Unix name of a Windows path (kernel32; the caller frees
// it from the process heap), and a Unix program run, waited for when wait is
// set; its exit status comes back, 0 for success (ntdll).
using UnixFileName = char*(__cdecl*)(const wchar_t* path);
using UnixSpawn = LONG(WINAPI*)(char* const* argv, int wait);

template <typename Function>
Function WineExport(const wchar_t* module, const char* name) {
    HMODULE loaded = GetModuleHandleW(module);
    if (loaded == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(loaded, name)));
}

}  // namespace

ModeCopy CopyUnixMode(const std::wstring& from, const std::wstring& to) {
    const auto unix_name = WineExport<UnixFileName>(L"kernel32.dll", "wine_get_unix_file_name");
    const auto spawn = WineExport<UnixSpawn>(L"ntdll.dll", "__wine_unix_spawnvp");
    if (unix_name == nullptr || spawn == nullptr) {
        return ModeCopy::NotOnWine;
    }
    char* from_unix = unix_name(from.c_str());
    char* to_unix = unix_name(to.c_str());
    bool copied = false;
    if (from_unix != nullptr && to_unix != nullptr) {
        const std::string reference = std::string("--reference=") + from_unix;
        // "--" ends the options: a temporary name never starts with "-",
        // but the folder is the user's.
        // -f: the failure is told by the caller, once, in its own words.
        char* const argv[] = {const_cast<char*>("chmod"), const_cast<char*>("-f"),
                              const_cast<char*>(reference.c_str()), const_cast<char*>("--"), to_unix, nullptr};
        copied = spawn(argv, 1) == 0;
    }
    if (from_unix != nullptr) HeapFree(GetProcessHeap(), 0, from_unix);
    if (to_unix != nullptr) HeapFree(GetProcessHeap(), 0, to_unix);
    return copied ? ModeCopy::Copied : ModeCopy::Failed;
}

}  // namespace standin
