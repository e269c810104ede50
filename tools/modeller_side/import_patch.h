// Redirecting a loaded module's imports, so that a host sees (and can answer)
// the module's calls of system functions: its message boxes and heap traffic.
#pragma once

#include <windows.h>

namespace modeller_side {

/// Replaces every entry for function (imported by name) from dll in the
/// import address table of module with replacement; dll is matched without
/// regard to case. Returns how many entries were replaced.
int PatchImport(HMODULE module, const char* dll, const char* function, const void* replacement);

/// What a host sees of the module's calls that ObserveImport routed to it.
/// The defaults do what the system would.
class ImportObserver {
public:
    virtual ~ImportObserver() = default;
    virtual int OnMessageBox(HWND owner, const char* text, const char* caption, UINT flags);
    virtual void* OnHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size);
    virtual BOOL OnHeapFree(HANDLE heap, DWORD flags, void* block);
};

/// The module's calls that ObserveImport can route.
enum class ObservedCall { MessageBoxA, HeapAlloc, HeapFree };

/// Routes the module's imports of call to the process's import observer.
/// Returns how many import entries were routed (1 for a module that imports
/// the function once by name).
int ObserveImport(HMODULE module, ObservedCall call);

/// The one observer of the process, or null: routed calls then go to the
/// system unobserved. The observer must outlive its registration.
void SetImportObserver(ImportObserver* observer);
ImportObserver* CurrentImportObserver();

}  // namespace modeller_side
