/*
 * Moves the merge settings between g_MergeSettings and the dialog's controls. WM_INITDIALOG fills
 * the controls; after that WM_COMMAND writes back, the distance only on OK, the check box at each
 * click.
 */
#include "parameters_dialog.h"

#include "merge_settings.h"
#include "resource.h"

INT_PTR CALLBACK ParametersDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM /*lparam*/) noexcept {
    switch (message) {
        case WM_INITDIALOG:
            SetWindowTextA(GetDlgItem(dialog, IDC_DISTANCE), DistanceText);
            SendMessageA(GetDlgItem(dialog, IDC_MIDDLE_POINT), BM_SETCHECK, g_MergeSettings.MiddlePoint != 0 ? 1 : 0,
                         0);
            return 1;  // the platform focuses the first tab stop, the Cancel button

        case WM_COMMAND:
            // A button click has notification code 0 in the high word, so wparam is then the bare
            // control id.
            switch (wparam) {
                case IDOK: {
                    char text[kDistanceTextBufferSize] = {};
                    // The copy is cut to the buffer, terminator included, so ParseDistanceText
                    // gets a terminated string.
                    GetWindowTextA(GetDlgItem(dialog, IDC_DISTANCE), text, kDistanceTextBufferSize);
                    g_MergeSettings.Distance = ParseDistanceText(text);
                    EndDialog(dialog, 1);
                    return 1;
                }
                case IDCANCEL:
                case IDC_DIALOG_CANCEL:
                    EndDialog(dialog, 0);
                    return 1;
                case IDC_MIDDLE_POINT:
                    // Written straight to the settings, so the flip stands whichever way the
                    // dialog closes.
                    g_MergeSettings.MiddlePoint = g_MergeSettings.MiddlePoint != 0 ? 0 : 1;
                    return 1;
                default:
                    return 1;
            }

        default:
            return 0;
    }
}
