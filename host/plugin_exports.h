// The module's export table and the module-wide state its entry points set.
// Every entry point is a plain function over this state; none lets a C++
// exception escape. The names are exported undecorated with fixed ordinals
// (resources/connect_near_points.def).
#pragma once

#include <windows.h>

#include <cstdint>

/// The latest pair handed over by ReturnData.
struct HostReply {
    void* ReplyPointer;  ///< the mode value, or the first record of an array
    int32_t ReplyCount;
};

extern HINSTANCE g_ModuleInstance;  ///< set by DllMain at every call
extern HWND g_HostWindow;           ///< set by InitWindow; target of every request
extern HostReply g_HostReply;       ///< overwritten by each ReturnData call
extern bool g_ReplyArrived;         ///< set by ReturnData; the command clears it before each request
extern int32_t g_UiLanguage;        ///< set by ReturnLabel; 0 Russian, anything else English

extern "C" {

/// The module's kind: PLUGIN_KIND_MESH_EDIT.
int32_t GetType() noexcept;

/// The description: English when language is nonzero, Russian (Windows-1251)
/// when it is 0. Does not change g_UiLanguage.
const char* WINAPI GetInfo(int32_t language) noexcept;

/// The command label in the chosen language; stores language in g_UiLanguage.
const char* WINAPI ReturnLabel(int32_t language) noexcept;

/// Stores the window that receives the module's requests; returns 1.
int32_t WINAPI InitWindow(HWND window) noexcept;

/// The modeller's answer to a request: stores the pair, notes that a reply
/// came, returns 1.
int32_t WINAPI ReturnData(void* pointer, int32_t count) noexcept;

/// Runs the merge command (merge_command.h); the argument is ignored.
int32_t WINAPI ExecFunction(int32_t ignored) noexcept;

/// Stores the instance handle for every reason; always TRUE.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) noexcept;

}  // extern "C"
