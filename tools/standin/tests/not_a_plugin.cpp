// A DLL that is not a Tarvosk plug-in of the stand-in's kind. Built twice:
// without CNP_ALL_ENTRY_POINTS it exports only GetType and GetInfo; with it,
// all six entry points, but GetType reports another kind (1).
#include <windows.h>

#include <cstdint>

extern "C" {

__declspec(dllexport) int32_t GetType() { return 1; }
__declspec(dllexport) const char* WINAPI GetInfo(int32_t) { return "not a mesh-editing plug-in"; }

#ifdef CNP_ALL_ENTRY_POINTS
__declspec(dllexport) const char* WINAPI ReturnLabel(int32_t) { return "Other kind"; }
__declspec(dllexport) int32_t WINAPI InitWindow(HWND) { return 1; }
__declspec(dllexport) int32_t WINAPI ReturnData(void*, int32_t) { return 1; }
__declspec(dllexport) int32_t WINAPI ExecFunction(int32_t) { return 1; }
#endif

}  // extern "C"
