// The modal dialog that shows and edits the merge settings before every merge.
#pragma once

#include <windows.h>

/// Dialog procedure of template IDD_PLUGIN_PARAMETERS. Shows DistanceText and
/// the current MiddlePoint; OK (1) stores ParseDistanceText of the box's text
/// in Distance and closes with 1; Escape/close (2) and Cancel (7) close with 0;
/// each click of the check box (1001) flips MiddlePoint. Only whole wParam
/// values are compared, so notifications never match.
INT_PTR CALLBACK ParametersDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
