#include "display_check.h"

#include <windows.h>

namespace standin {

bool DisplayUsable(std::string* why) {
    if (GetProcessWindowStation() == nullptr || GetThreadDesktop(GetCurrentThreadId()) == nullptr) {
        *why = "this process has no window station or desktop";
        return false;
    }
    if (GetDesktopWindow() == nullptr) {
        *why = "there is no desktop window";
        return false;
    }
    // A hidden top-level window of a system class: the same driver the dialog
    // would need, without showing anything.
    HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    if (probe == nullptr) {
        *why = "no window can be created (under Wine: no X display; is DISPLAY set?)";
        return false;
    }
    DestroyWindow(probe);
    return true;
}

}  // namespace standin
