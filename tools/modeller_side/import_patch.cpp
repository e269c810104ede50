/*
 * Redirects chosen imported functions of a loaded module to routes in this code, which hand each
 * call to the current observer. ObserveImport picks the route and PatchImport writes its address
 * into the module's import table. The routes look up one shared observer pointer at call time, so
 * observers can be set, swapped or cleared without patching again. With no observer set, a route
 * calls the system function directly.
 */
#include "import_patch.h"

#include <cstring>

namespace modeller_side {

// Returns the number of slots changed, which is 0 when the module has no import directory or does
// not import the function by name. DLL names are compared without regard to case, function names
// exactly.
int PatchImport(HMODULE module, const char* dll, const char* function, const void* replacement) {
    auto* base = reinterpret_cast<unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0) {
        return 0;
    }
    int patched = 0;
    for (auto* desc = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); desc->Name != 0;
         ++desc) {
        // Without the name table the entries cannot be told apart.
        if (lstrcmpiA(reinterpret_cast<const char*>(base + desc->Name), dll) != 0 || desc->OriginalFirstThunk == 0) {
            continue;
        }
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + desc->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + desc->FirstThunk);
        // The two arrays run in parallel and must advance together: the loader has overwritten the
        // slots with addresses, so the name for a slot is found at the same position in names.
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal has no name record, so its value must not be used as an offset
            // to one.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            const auto* name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(name->Name), function) != 0) {
                continue;
            }
            DWORD old_protect = 0;
            // Import slots may lie on read-only pages, where the write below would fault.
            VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE, &old_protect);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            // VirtualProtect needs a valid place for the previous protection, so old_protect is
            // reused for it.
            VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), old_protect, &old_protect);
            ++patched;
        }
    }
    return patched;
}

namespace {

// Not owned: whoever sets an observer must clear it before destroying it, or a route would call
// through a dangling pointer.
ImportObserver* g_observer = nullptr;

int WINAPI MessageBoxRoute(HWND owner, LPCSTR text, LPCSTR caption, UINT flags) {
    return g_observer != nullptr ? g_observer->OnMessageBox(owner, text, caption, flags)
                                 : MessageBoxA(owner, text, caption, flags);
}

LPVOID WINAPI HeapAllocRoute(HANDLE heap, DWORD flags, SIZE_T size) {
    return g_observer != nullptr ? g_observer->OnHeapAlloc(heap, flags, size) : HeapAlloc(heap, flags, size);
}

BOOL WINAPI HeapFreeRoute(HANDLE heap, DWORD flags, LPVOID block) {
    return g_observer != nullptr ? g_observer->OnHeapFree(heap, flags, block) : HeapFree(heap, flags, block);
}

}  // namespace

// This call goes through the import table of the module holding this code. That module must not
// itself be patched, or the call would come back through MessageBoxRoute without end.
int ImportObserver::OnMessageBox(HWND owner, const char* text, const char* caption, UINT flags) {
    return MessageBoxA(owner, text, caption, flags);
}

void* ImportObserver::OnHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) { return HeapAlloc(heap, flags, size); }

BOOL ImportObserver::OnHeapFree(HANDLE heap, DWORD flags, void* block) { return HeapFree(heap, flags, block); }

int ObserveImport(HMODULE module, ObservedCall call) {
    switch (call) {
        case ObservedCall::MessageBoxA:
            return PatchImport(module, "USER32.dll", "MessageBoxA", reinterpret_cast<const void*>(MessageBoxRoute));
        case ObservedCall::HeapAlloc:
            return PatchImport(module, "KERNEL32.dll", "HeapAlloc", reinterpret_cast<const void*>(HeapAllocRoute));
        case ObservedCall::HeapFree:
            return PatchImport(module, "KERNEL32.dll", "HeapFree", reinterpret_cast<const void*>(HeapFreeRoute));
    }
    return 0;
}

void SetImportObserver(ImportObserver* observer) { g_observer = observer; }

ImportObserver* CurrentImportObserver() { return g_observer; }

}  // namespace modeller_side
