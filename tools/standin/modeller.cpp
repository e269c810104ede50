/*
 * Loads a plug-in DLL, runs its command on the mesh and records in a RunReport what the module
 * asked for, showed and handed back. LoadPlugin comes first, and the Plugin must outlive the
 * Modeller, which keeps a reference to it. Run points options_ and report_ at the current run;
 * HandOver, TakeBack and OnTick do nothing without them, while OnMessageBox still shows the box
 * but records nothing. A dialog left to the user is watched through a thread hook and file-level
 * globals, so one such run can go on at a time.
 */
#include "modeller.h"

#include <cstring>
#include <cwchar>
#include <string>

#include "import_patch.h"
#include "file_access.h"

namespace standin {

namespace {

constexpr int kMessageBoxText = 0xFFFF;  // the static control that holds a message box's text
constexpr UINT kTickMs = 10;
// Counted in ticks of kTickMs: 500 ticks of 10 ms are about five seconds.
constexpr int kDialogPatienceTicks = 500;  // after answering: a dialog still open then is closed

std::string WindowTextUtf8(HWND window) {
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return Utf8(text);
}

size_t ArraySize(const RecordMesh& mesh, UINT message) {
    const size_t sizes[3] = {mesh.Vertices.size(), mesh.Faces.size(), mesh.Links.size()};
    // The order of sizes must match the index ArrayIndex gives: vertices, faces, bound records.
    return sizes[modeller_side::ArrayIndex(message)];
}

// A dialog left to the person at the desk is watched from its creation (a
// hook of this thread, so that no keystroke comes before the watch): its
// window procedure is wrapped, and when OK is pressed (a click or Enter) the
// settings are read just before the module reads them.
RunReport* g_hand_report = nullptr;
// The wrapped dialog's own window procedure. Null means that no dialog is being watched, so it
// also limits the watch to one at a time.
WNDPROC g_dialog_procedure = nullptr;

LRESULT CALLBACK WatchForOk(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    // Copied first because WM_NCDESTROY clears the global below, yet that message must still reach
    // the dialog's own procedure.
    const WNDPROC procedure = g_dialog_procedure;
    // Message boxes share the dialog class and IDOK, so the presence of the distance box is what
    // marks the parameters dialog. If OK is pressed more than once, the last press is the one
    // reported.
    if (message == WM_COMMAND && LOWORD(wparam) == IDOK && g_hand_report != nullptr &&
        modeller_side::DistanceBox(dialog) != nullptr) {
        g_hand_report->AnsweredByHand = true;
        g_hand_report->AnsweredText = WindowTextUtf8(modeller_side::DistanceBox(dialog));
        g_hand_report->AnsweredCheck = modeller_side::MiddlePointChecked(dialog) ? 1 : 0;
    }
    // This is the last message a window receives. Clearing the global here lets WatchNewDialogs
    // take the next dialog.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
        g_dialog_procedure = nullptr;
    }
    return CallWindowProcW(procedure, dialog, message, wparam, lparam);
}

LRESULT CALLBACK WatchNewDialogs(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HCBT_CREATEWND && g_dialog_procedure == nullptr) {
        HWND window = reinterpret_cast<HWND>(wparam);
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        // "#32770" is the system's window class for dialogs, message boxes included.
        if (std::wcscmp(name, L"#32770") == 0) {
            g_dialog_procedure = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WatchForOk)));
        }
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace

std::wstring FromCp1251(const char* text) {
    if (text == nullptr || *text == '\0') {
        return L"";
    }
    // The length leaves out the terminating null, so the result has none inside it either.
    const int length = static_cast<int>(std::strlen(text));
    const int size = MultiByteToWideChar(1251, 0, text, length, nullptr, 0);
    std::wstring out(size_t(size), L'\0');
    MultiByteToWideChar(1251, 0, text, length, &out[0], size);
    return out;
}

bool LoadPlugin(const std::wstring& path, Plugin* plugin, std::string* error) {
    *plugin = Plugin{};
    // The path is checked before the loader sees it, so that a folder gets a message of its own.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        *error = Utf8(path) + ": is a folder, not a plug-in DLL";
        return false;
    }
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        *error = "cannot load the plug-in " + Utf8(path) + ": " + SystemErrorText(GetLastError());
        return false;
    }
    // No "cannot find a DLL" pop-ups from the loader: errors come back as codes.
    const UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryW(path.c_str());
    // Read before SetErrorMode is called again, since a later call may replace the last error.
    const DWORD load_error = GetLastError();
    SetErrorMode(old_mode);
    if (module == nullptr) {
        *error = "cannot load the plug-in " + Utf8(path) + ": " + SystemErrorText(load_error);
        return false;
    }
    const std::string missing = modeller_side::ResolveExportsByName(module, plugin);
    if (!missing.empty()) {
        // The entry points already found lie inside the DLL, so the table is cleared together with
        // the module.
        FreeLibrary(module);
        *plugin = Plugin{};
        *error = Utf8(path) + " is not a Tarvosk plug-in: it does not export " + missing;
        return false;
    }
    // Module is set before the kind is checked because UnloadPlugin frees the DLL through it.
    plugin->Module = module;
    plugin->Kind = plugin->GetType();
    if (plugin->Kind != PLUGIN_KIND_MESH_EDIT) {
        *error = Utf8(path) + " is a Tarvosk plug-in of kind " + std::to_string(plugin->Kind) +
                 ", not a mesh-editing plug-in (kind " + std::to_string(PLUGIN_KIND_MESH_EDIT) + ")";
        // UnloadPlugin resets Kind as well, so the message above has to be built first.
        UnloadPlugin(plugin);
        return false;
    }
    // Patched only once the kind is accepted. OnTick relies on this flag to know whether
    // OnMessageBox already records the module's boxes.
    plugin->BoxesPatched = modeller_side::ObserveImport(module, modeller_side::ObservedCall::MessageBoxA) > 0;
    return true;
}

void UnloadPlugin(Plugin* plugin) {
    // After the first call Module is null, so a second call frees nothing.
    if (plugin->Module != nullptr) {
        FreeLibrary(plugin->Module);
    }
    *plugin = Plugin{};
}

Modeller::Modeller(const Plugin& plugin, int32_t language) : plugin_(plugin) {
    OpenWindow("CnpStandInModeller", "Tarvosk stand-in");
    // Registered before Attach, so a box the module shows while attaching already comes to
    // OnMessageBox; report_ is null then, and the box is shown without being recorded.
    modeller_side::SetImportObserver(this);
    Connect(plugin);
    // What the modeller does once the module is loaded.
    Attach(language);
}

Modeller::~Modeller() {
    // Another modeller may have registered since; its registration is left alone.
    if (modeller_side::CurrentImportObserver() == this) {
        modeller_side::SetImportObserver(nullptr);
    }
}

RunReport Modeller::Run(const RunOptions& options) {
    RunReport report;
    options_ = &options;
    report_ = &report;
    ModeValue = options.Mode;
    dialog_ = nullptr;
    ticks_since_answer_ = 0;
    HHOOK watch = nullptr;
    if (!options.ScriptedDialog) {
        g_hand_report = &report;
        // The hook covers this thread alone, so it needs no module handle, and it is removed as
        // soon as Exec returns.
        watch = SetWindowsHookExW(WH_CBT, WatchNewDialogs, nullptr, GetCurrentThreadId());
    }
    report.Result = Exec(kTickMs);
    if (watch != nullptr) {
        UnhookWindowsHookEx(watch);
    }
    g_hand_report = nullptr;
    report.Requests = MessageSequence();
    // With fewer than four requests MergeSeconds keeps its -1, the mark for no measurement.
    if (report.Requests.size() >= 4) {
        report.MergeSeconds = MergeSeconds();
    }
    // Checked only after the whole run, because faces and bound records must be compared with the
    // final vertex count, whatever order the arrays came back in.
    if (report.HandedBack[0] || report.HandedBack[1] || report.HandedBack[2]) {
        CheckIndices();
    }
    // Both pointers refer to objects of this call, so they are cleared before it returns.
    options_ = nullptr;
    report_ = nullptr;
    return report;
}

bool Modeller::HandOver(UINT get, void** array, int32_t* count) {
    if (report_ == nullptr) {
        return false;  // not during a run of the command
    }
    if (!ModellerSide::HandOver(get, array, count)) {
        report_->Problems.push_back(std::string("out of memory handing over the array of ") +
                                    modeller_side::MessageName(get));
        return false;
    }
    return true;
}

LRESULT Modeller::TakeBack(UINT set, const void* array, int32_t count) {
    if (report_ == nullptr) {
        return 0;  // not during a run of the command
    }
    const char* name = modeller_side::MessageName(set);
    const auto had = static_cast<int32_t>(ArraySize(Mesh, set));
    const bool count_may_shrink = set != HM_SET_FACES;  // faces are rewritten, never removed
    std::string fault;
    // With 100 vertices had is 100 and any count from 0 to 100 passes; with 50 faces only 50 does.
    // A refused array leaves Mesh and HandedBack as they were, and the module gets 0.
    if (count < 0 || count > had || (!count_may_shrink && count != had)) {
        fault = std::string(name) + " with count " + std::to_string(count) + " for " + std::to_string(had) +
                " records";
    } else if (array == nullptr && count > 0) {
        fault = std::string(name) + " with a null array";
    }
    if (!fault.empty()) {
        report_->Problems.push_back(fault + "; refused");
        return 0;
    }
    // The matching get message is taken to be one below the set message. Another array is reported
    // but still accepted.
    if (array != HandedArray(set - 1)) {
        report_->Problems.push_back(std::string(name) + " hands back another array than it was given");
    }
    // The module releases the array after the set requests: take a copy now.
    StoreInMesh(set, array, count);
    report_->HandedBack[modeller_side::ArrayIndex(set)] = true;
    return 1;
}

// Valid indices run from 0 to n - 1: with 8 vertices, index 8 is already a problem. Each loop
// stops at its first fault, so a broken mesh adds at most two entries instead of one per record.
void Modeller::CheckIndices() {
    const auto n = static_cast<int32_t>(Mesh.Vertices.size());
    for (size_t f = 0; f < Mesh.Faces.size(); ++f) {
        const FaceRecord& face = Mesh.Faces[f];
        if (face.V0 < 0 || face.V0 >= n || face.V1 < 0 || face.V1 >= n || face.V2 < 0 || face.V2 >= n) {
            report_->Problems.push_back("face " + std::to_string(f) + " refers to a vertex past the " +
                                        std::to_string(n) + " vertices handed back");
            break;
        }
    }
    for (size_t k = 0; k < Mesh.Links.size(); ++k) {
        if (Mesh.Links[k].Vertex < 0 || Mesh.Links[k].Vertex >= n) {
            report_->Problems.push_back("bound record " + std::to_string(k) + " is bound to vertex " +
                                        std::to_string(Mesh.Links[k].Vertex) + " of " + std::to_string(n));
            break;
        }
    }
}

void Modeller::OnTick() {
    if (options_ == nullptr) {
        return;
    }
    HWND box = modeller_side::FindOtherDialog();
    if (box != nullptr && options_->DismissBoxes) {
        // With the import patched, OnMessageBox has recorded the box already, and reading it here
        // would list it twice.
        if (!plugin_.BoxesPatched) {
            // The module shows its boxes some other way: read them off the screen.
            BoxShown shown;
            shown.Text = WindowTextUtf8(GetDlgItem(box, kMessageBoxText));
            shown.Caption = WindowTextUtf8(box);
            report_->Boxes.push_back(shown);
        }
        // Posted rather than sent, so the tick does not wait for the box to act on it.
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    }

    HWND dlg = modeller_side::FindParametersDialog();
    if (dlg == nullptr || !options_->ScriptedDialog) {
        return;
    }
    // A new handle means a dialog has just opened. Its text and check box are read before
    // AnswerDialog changes them, so the report holds the module's initial values.
    if (dlg != dialog_) {
        dialog_ = dlg;
        ticks_since_answer_ = 0;
        ++report_->DialogsSeen;
        report_->DialogShownText = WindowTextUtf8(modeller_side::DistanceBox(dlg));
        report_->DialogShownCheck = modeller_side::MiddlePointChecked(dlg) ? 1 : 0;
        if (!modeller_side::AnswerDialog(dlg, options_->Dialog)) {
            report_->Problems.push_back("the Middle point check box did not follow a click");
        }
        return;
    }
    // The count starts at 0 when the dialog is answered, so the 501st tick after that closes it. A
    // dialog that closes in time never gets here.
    if (IsWindow(dlg) && ++ticks_since_answer_ > kDialogPatienceTicks) {
        report_->Problems.push_back("the parameters dialog stayed open after its button was clicked; closed it");
        EndDialog(dlg, 0);
    }
}

int Modeller::OnMessageBox(HWND owner, const char* text, const char* caption, UINT flags) {
    const std::wstring wide_text = FromCp1251(text);
    const std::wstring wide_caption = FromCp1251(caption);
    // Recorded before the box is shown, because MessageBoxW returns only when the box is closed.
    // Its result, the button chosen, goes back to the caller.
    if (report_ != nullptr) {
        BoxShown box;
        box.Text = Utf8(wide_text);
        box.Caption = Utf8(wide_caption);
        box.NullCaption = caption == nullptr;
        box.Flags = flags;
        report_->Boxes.push_back(box);
        if (owner != nullptr) {
            report_->Problems.push_back("a message box with an owner window");
        }
    }
    // Shown as the Russian-language modeller shows it, whatever the system's
    // code page; a null caption keeps the system's default.
    return MessageBoxW(owner, wide_text.c_str(), caption != nullptr ? wide_caption.c_str() : nullptr, flags);
}

}  // namespace standin
