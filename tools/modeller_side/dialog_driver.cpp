#include "dialog_driver.h"

#include <cstring>

#include "resource.h"

namespace modeller_side {

namespace {

const char kDialogClass[] = "#32770";

struct ThreadDialogs {
    HWND Parameters = nullptr;
    HWND Other = nullptr;
};

// Returns TRUE in every case so that the enumeration reaches all windows. With several matches,
// the last parameters dialog is kept but the first of the other dialogs.
BOOL CALLBACK CollectThreadDialog(HWND window, LPARAM lparam) {
    auto* found = reinterpret_cast<ThreadDialogs*>(lparam);
    char cls[16] = {};
    GetClassNameA(window, cls, sizeof cls);
    if (std::strcmp(cls, kDialogClass) != 0 || !IsWindowVisible(window)) {
        return TRUE;
    }
    if (GetDlgItem(window, IDC_DISTANCE) != nullptr) {
        found->Parameters = window;
    } else if (found->Other == nullptr) {
        found->Other = window;
    }
    return TRUE;
}

ThreadDialogs Collect() {
    ThreadDialogs found;
    EnumThreadWindows(GetCurrentThreadId(), CollectThreadDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

std::string WindowText(HWND window) {
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// Falls back to the dialog itself when no window of this thread has the focus.
void PostKeyToFocus(HWND dialog, WPARAM key, LPARAM lparam) {
    HWND focus = GetFocus();
    PostMessageA(focus != nullptr ? focus : dialog, WM_KEYDOWN, key, lparam);
}

}  // namespace

HWND FindParametersDialog() { return Collect().Parameters; }

HWND FindOtherDialog() { return Collect().Other; }

DialogView ReadDialog(HWND dialog) {
    DialogView view;
    view.Title = WindowText(dialog);
    view.DistanceText = WindowText(DistanceBox(dialog));
    view.MiddlePointCheck = IsDlgButtonChecked(dialog, IDC_MIDDLE_POINT);
    HWND focus = GetFocus();
    view.FocusId = focus != nullptr ? GetDlgCtrlID(focus) : 0;
    view.Visible = IsWindowVisible(dialog) != FALSE;
    view.Owner = GetWindow(dialog, GW_OWNER);
    return view;
}

HWND DistanceBox(HWND dialog) { return GetDlgItem(dialog, IDC_DISTANCE); }

bool MiddlePointChecked(HWND dialog) { return IsDlgButtonChecked(dialog, IDC_MIDDLE_POINT) == BST_CHECKED; }

void TypeDistance(HWND dialog, const std::string& text) {
    HWND edit = DistanceBox(dialog);
    SetFocus(edit);
    // The selection is made at once, before the posted characters arrive, so the first one
    // replaces the old text and the rest follow it.
    SendMessageA(edit, EM_SETSEL, 0, -1);
    if (text.empty()) {
        // With no character to overwrite the selection, a backspace deletes it.
        PostMessageA(edit, WM_CHAR, VK_BACK, 0x000E0001);
    }
    for (char c : text) {
        // The cast keeps bytes above 0x7F from being sign-extended: 0xE9 stays 0xE9 instead of
        // becoming 0xFFFFFFE9.
        PostMessageA(edit, WM_CHAR, static_cast<unsigned char>(c), 1);
    }
}

void SetDistanceText(HWND dialog, const std::string& text) { SetDlgItemTextA(dialog, IDC_DISTANCE, text.c_str()); }

bool SetMiddlePoint(HWND dialog, bool wanted) {
    if (MiddlePointChecked(dialog) != wanted) {
        ClickCheckBox(dialog);
    }
    // The click was sent, not posted, so the state read here already includes its effect.
    return MiddlePointChecked(dialog) == wanted;
}

void ClickCheckBox(HWND dialog) { SendMessageA(GetDlgItem(dialog, IDC_MIDDLE_POINT), BM_CLICK, 0, 0); }

void PressSpaceOnCheckBox(HWND dialog) {
    HWND box = GetDlgItem(dialog, IDC_MIDDLE_POINT);
    SetFocus(box);
    // Key down and up in one go, with no message handled between them: the
    // button lets go of a press when it loses the focus, and the display's
    // late activation of a new window (a focus event from the X server) can
    // take it in between two posted keys. The space bar is the button's own
    // key (the dialog's loop passes it through), so the press is what a
    // user's is.
    SendMessageA(box, WM_KEYDOWN, VK_SPACE, 0x00390001);
    SendMessageA(box, WM_KEYUP, VK_SPACE, static_cast<LPARAM>(0xC0390001u));
}

void ClickOk(HWND dialog) { SendMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0); }

void ClickCancel(HWND dialog) { SendMessageA(GetDlgItem(dialog, IDC_DIALOG_CANCEL), BM_CLICK, 0, 0); }

void PressEnter(HWND dialog) { PostKeyToFocus(dialog, VK_RETURN, 0x001C0001); }

void PressEscape(HWND dialog) { PostKeyToFocus(dialog, VK_ESCAPE, 0x00010001); }

void CloseBox(HWND dialog) { PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }

bool AnswerDialog(HWND dialog, const DialogAnswer& answer) {
    if (answer.SetDistance) {
        SetDistanceText(dialog, answer.DistanceText);
    }
    // Must run before the button click, which may end the dialog. A negative MiddlePoint skips the
    // check box, 1 checks it, and other values clear it. The button is clicked even if the box did
    // not follow.
    const bool followed = answer.MiddlePoint < 0 || SetMiddlePoint(dialog, answer.MiddlePoint == 1);
    if (answer.Cancel) {
        ClickCancel(dialog);
    } else {
        ClickOk(dialog);
    }
    return followed;
}

}  // namespace modeller_side
