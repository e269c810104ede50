// Resource identifiers of the module; shared by the resource script and the C++
// sources.
#pragma once

// Dialogs
#define IDD_PLUGIN_PARAMETERS 101

// Controls of IDD_PLUGIN_PARAMETERS (OK is the platform's IDOK, 1)
#define IDC_DIALOG_CANCEL 7
#define IDC_DISTANCE 1000
#define IDC_MIDDLE_POINT 1001
#define IDC_STATIC_TEXT -1
