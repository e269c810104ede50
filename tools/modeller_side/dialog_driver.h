// Driving the module's parameters dialog as a person at the desk would: find
// it, read it, type the distance, set the check box, press a button or a key.
// The controls are named by the module's own ids (resources/resource.h).
#pragma once

#include <windows.h>

#include <string>

namespace modeller_side {

/// A visible dialog of this thread that has the distance box: the module's
/// parameters dialog. Null when none is up.
HWND FindParametersDialog();

/// Any other visible dialog of this thread (a message box), or null.
HWND FindOtherDialog();

/// What the dialog shows at one moment.
struct DialogView {
    std::string Title;
    std::string DistanceText;
    UINT MiddlePointCheck = 0;
    int FocusId = 0;  // the id of the control that has the keyboard focus; 0 none
    bool Visible = false;
    HWND Owner = nullptr;
};

DialogView ReadDialog(HWND dialog);

HWND DistanceBox(HWND dialog);
bool MiddlePointChecked(HWND dialog);

/// Focuses the distance box, selects all of it and posts text as typed
/// characters (a backspace for empty text); the dialog's own loop delivers them.
void TypeDistance(HWND dialog, const std::string& text);

/// Replaces the distance box's text at once.
void SetDistanceText(HWND dialog, const std::string& text);

/// Clicks the check box when it does not show wanted; returns whether it shows
/// wanted afterwards.
bool SetMiddlePoint(HWND dialog, bool wanted);

void ClickCheckBox(HWND dialog);
void PressSpaceOnCheckBox(HWND dialog);  // key down and up on the check box, sent together
void ClickOk(HWND dialog);
void ClickCancel(HWND dialog);
void PressEnter(HWND dialog);   // posted to the control that has the focus
void PressEscape(HWND dialog);  // posted to the control that has the focus
void CloseBox(HWND dialog);     // the caption's close box (SC_CLOSE), posted

/// A whole answer to the dialog, given at once.
struct DialogAnswer {
    bool Cancel = false;       // click Cancel instead of OK
    bool SetDistance = false;  // replace the distance box's text with DistanceText
    std::string DistanceText;  // ANSI
    int MiddlePoint = -1;      // 0 or 1: the check box is set to show this; -1: left as it is
};

/// Sets the controls as answer says, then clicks OK or Cancel. Returns false
/// when the check box did not follow a click.
bool AnswerDialog(HWND dialog, const DialogAnswer& answer);

}  // namespace modeller_side
