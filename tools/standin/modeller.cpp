#include "modeller.h"

#include <cstring>
#include <string>

#include "mesh_io.h"

namespace standin {

namespace {

Modeller* g_modeller = nullptr;  // the one modeller whose window is up

const char kWindowClass[] = "CnpStandInModeller";
const char kDialogClass[] = "#32770";
const char kDialogTitle[] = "Plugin parameters";
constexpr int kDistanceBox = 1000;
constexpr int kMiddlePointBox = 1001;
constexpr int kCancelButton = 7;
constexpr int kMessageBoxText = 0xFFFF;  // the static control that holds a message box's text
constexpr UINT kTickMs = 10;
constexpr int kDialogPatienceTicks = 500;  // after answering: a dialog still open then is closed

LRESULT CALLBACK ModellerWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (g_modeller != nullptr && message >= kQueryState && message <= kSetLinks) {
        return g_modeller->OnHostMessage(message, wparam, lparam);
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

void CALLBACK TickProc(HWND, UINT, UINT_PTR, DWORD) {
    if (g_modeller != nullptr) {
        g_modeller->OnTick();
    }
}

int WINAPI MessageBoxReplacement(HWND owner, LPCSTR text, LPCSTR caption, UINT flags) {
    if (g_modeller != nullptr) {
        return g_modeller->OnMessageBox(owner, text, caption, flags);
    }
    return MessageBoxA(owner, text, caption, flags);
}

// The module's texts are 8-bit: ASCII, or Windows-1251 for Russian.
std::wstring FromCp1251(const char* text) {
    if (text == nullptr || *text == '\0') {
        return L"";
    }
    const int length = static_cast<int>(std::strlen(text));
    const int size = MultiByteToWideChar(1251, 0, text, length, nullptr, 0);
    std::wstring out(size_t(size), L'\0');
    MultiByteToWideChar(1251, 0, text, length, &out[0], size);
    return out;
}

std::string WindowTextUtf8(HWND window) {
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return Utf8(text);
}

struct ThreadDialogs {
    HWND Parameters = nullptr;
    HWND Box = nullptr;  // any other dialog of this thread: a message box
};

BOOL CALLBACK CollectThreadDialog(HWND window, LPARAM lparam) {
    auto* found = reinterpret_cast<ThreadDialogs*>(lparam);
    char cls[16] = {};
    GetClassNameA(window, cls, sizeof cls);
    if (std::strcmp(cls, kDialogClass) != 0 || !IsWindowVisible(window)) {
        return TRUE;
    }
    char title[64] = {};
    GetWindowTextA(window, title, sizeof title);
    if (std::strcmp(title, kDialogTitle) == 0 && GetDlgItem(window, kDistanceBox) != nullptr) {
        found->Parameters = window;
    } else if (found->Box == nullptr) {
        found->Box = window;
    }
    return TRUE;
}

size_t Slot(UINT message) {
    switch (message) {
        case kGetVertices:
        case kSetVertices:
            return 0;
        case kGetFaces:
        case kSetFaces:
            return 1;
        default:
            return 2;
    }
}

}  // namespace

bool LoadPlugin(const std::wstring& path, Plugin* plugin, std::string* error) {
    *plugin = Plugin{};
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        *error = "cannot load the plug-in " + Utf8(path) + ": " + SystemErrorText(GetLastError());
        return false;
    }
    // No "cannot find a DLL" pop-ups from the loader: errors come back as codes.
    const UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryW(path.c_str());
    const DWORD load_error = GetLastError();
    SetErrorMode(old_mode);
    if (module == nullptr) {
        *error = "cannot load the plug-in " + Utf8(path) + ": " + SystemErrorText(load_error);
        return false;
    }
    const std::string missing = ResolveExportsByName(module, plugin);
    if (!missing.empty()) {
        FreeLibrary(module);
        *plugin = Plugin{};
        *error = Utf8(path) + " is not a Tarvosk plug-in: it does not export " + missing;
        return false;
    }
    plugin->Module = module;
    plugin->Kind = plugin->GetType();
    if (plugin->Kind != kPluginKindMeshEdit) {
        *error = Utf8(path) + " is a Tarvosk plug-in of kind " + std::to_string(plugin->Kind) +
                 ", not a mesh-editing plug-in (kind " + std::to_string(kPluginKindMeshEdit) + ")";
        UnloadPlugin(plugin);
        return false;
    }
    plugin->BoxesPatched = PatchImport(module, "USER32.dll", "MessageBoxA",
                                       reinterpret_cast<const void*>(MessageBoxReplacement)) > 0;
    return true;
}

void UnloadPlugin(Plugin* plugin) {
    if (plugin->Module != nullptr) {
        FreeLibrary(plugin->Module);
    }
    *plugin = Plugin{};
}

Modeller::Modeller(const Plugin& plugin, int32_t language) : plugin_(plugin) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ModellerWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kWindowClass;
    RegisterClassA(&wc);  // already registered by an earlier instance: harmless
    window_ = CreateWindowExA(0, kWindowClass, "Tarvosk stand-in", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    g_modeller = this;
    // What the modeller does once the module is loaded.
    plugin_.ReturnLabel(language);
    plugin_.InitWindow(window_);
}

Modeller::~Modeller() {
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
    g_modeller = nullptr;
}

RunReport Modeller::Run(const RunOptions& options) {
    RunReport report;
    options_ = &options;
    report_ = &report;
    mode_ = options.Mode;
    set_seen_ = false;
    dialog_ = nullptr;
    ticks_since_answer_ = 0;
    for (const void*& handed : handed_) {
        handed = nullptr;
    }
    const UINT_PTR timer = SetTimer(nullptr, 0, kTickMs, TickProc);
    report.Result = plugin_.ExecFunction(0);
    KillTimer(nullptr, timer);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) {
    }
    if (set_seen_ && report.Requests.size() >= 4) {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        report.MergeSeconds = double(first_set_.QuadPart - last_get_.QuadPart) / double(frequency.QuadPart);
    }
    if (report.HandedBack[0] || report.HandedBack[1] || report.HandedBack[2]) {
        CheckIndices();
    }
    options_ = nullptr;
    report_ = nullptr;
    return report;
}

template <typename Record>
LRESULT Modeller::HandOver(UINT message, const std::vector<Record>& records) {
    // The module owns the array from now on and releases it with HeapFree on
    // the process heap.
    const size_t bytes = records.size() * sizeof(Record);
    void* array = HeapAlloc(GetProcessHeap(), 0, bytes != 0 ? bytes : 1);
    if (array == nullptr) {
        report_->Problems.push_back(std::string("out of memory handing over the array of ") + MessageName(message));
        return 0;
    }
    if (bytes != 0) {
        std::memcpy(array, records.data(), bytes);
    }
    handed_[Slot(message)] = array;
    plugin_.ReturnData(array, static_cast<int32_t>(records.size()));
    QueryPerformanceCounter(&last_get_);
    return 1;
}

template <typename Record>
LRESULT Modeller::TakeBack(UINT message, int slot, std::vector<Record>* records, WPARAM wparam, LPARAM lparam,
                           bool count_may_shrink) {
    const auto* array = reinterpret_cast<const Record*>(wparam);
    const int32_t count = static_cast<int32_t>(lparam);
    const int32_t had = static_cast<int32_t>(records->size());
    std::string fault;
    if (count < 0 || count > had || (!count_may_shrink && count != had)) {
        fault = std::string(MessageName(message)) + " with count " + std::to_string(count) + " for " +
                std::to_string(had) + " records";
    } else if (array == nullptr && count > 0) {
        fault = std::string(MessageName(message)) + " with a null array";
    }
    if (!fault.empty()) {
        report_->Problems.push_back(fault + "; refused");
        return 0;
    }
    if (array != handed_[slot]) {
        report_->Problems.push_back(std::string(MessageName(message)) + " hands back another array than it was given");
    }
    // The module releases the array after the set requests: take a copy now.
    records->assign(array, array + count);
    report_->HandedBack[slot] = true;
    return 1;
}

void Modeller::CheckIndices() {
    const int32_t n = static_cast<int32_t>(Vertices.size());
    for (size_t f = 0; f < Faces.size(); ++f) {
        const FaceRecord& face = Faces[f];
        if (face.V0 < 0 || face.V0 >= n || face.V1 < 0 || face.V1 >= n || face.V2 < 0 || face.V2 >= n) {
            report_->Problems.push_back("face " + std::to_string(f) + " refers to a vertex past the " +
                                        std::to_string(n) + " vertices handed back");
            break;
        }
    }
    for (size_t k = 0; k < Links.size(); ++k) {
        if (Links[k].Vertex < 0 || Links[k].Vertex >= n) {
            report_->Problems.push_back("bound record " + std::to_string(k) + " is bound to vertex " +
                                        std::to_string(Links[k].Vertex) + " of " + std::to_string(n));
            break;
        }
    }
}

LRESULT Modeller::OnHostMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    if (report_ == nullptr) {
        return 0;  // not during a run of the command
    }
    if ((message == kSetVertices || message == kSetFaces || message == kSetLinks) && !set_seen_) {
        QueryPerformanceCounter(&first_set_);
        set_seen_ = true;
    }
    report_->Requests.push_back(message);
    switch (message) {
        case kQueryState:
            if (wparam != kQueryEditMode) {
                return 0;
            }
            plugin_.ReturnData(&mode_, 0);
            return 1;
        case kGetVertices:
            return HandOver(message, Vertices);
        case kGetFaces:
            return HandOver(message, Faces);
        case kGetLinks:
            return HandOver(message, Links);
        case kSetVertices:
            return TakeBack(message, 0, &Vertices, wparam, lparam, true);
        case kSetFaces:
            return TakeBack(message, 1, &Faces, wparam, lparam, false);
        case kSetLinks:
            return TakeBack(message, 2, &Links, wparam, lparam, true);
        default:
            return 0;
    }
}

void Modeller::OnTick() {
    if (options_ == nullptr) {
        return;
    }
    ThreadDialogs found;
    EnumThreadWindows(GetCurrentThreadId(), CollectThreadDialog, reinterpret_cast<LPARAM>(&found));

    if (found.Box != nullptr && options_->DismissBoxes) {
        if (!plugin_.BoxesPatched) {
            // The module shows its boxes some other way: read them off the screen.
            BoxShown box;
            box.Text = WindowTextUtf8(GetDlgItem(found.Box, kMessageBoxText));
            box.Caption = WindowTextUtf8(found.Box);
            report_->Boxes.push_back(box);
        }
        PostMessageA(found.Box, WM_COMMAND, IDOK, 0);
    }

    const DialogAnswer& answer = options_->Dialog;
    if (found.Parameters == nullptr || !answer.Scripted) {
        return;
    }
    HWND dlg = found.Parameters;
    if (dlg != dialog_) {
        dialog_ = dlg;
        ticks_since_answer_ = 0;
        ++report_->DialogsSeen;
        report_->DialogShownText = WindowTextUtf8(GetDlgItem(dlg, kDistanceBox));
        report_->DialogShownCheck = IsDlgButtonChecked(dlg, kMiddlePointBox) == BST_CHECKED ? 1 : 0;
        if (answer.SetDistance) {
            SetDlgItemTextA(dlg, kDistanceBox, answer.DistanceText.c_str());
        }
        if (answer.MiddlePoint >= 0) {
            const int checked = IsDlgButtonChecked(dlg, kMiddlePointBox) == BST_CHECKED ? 1 : 0;
            if (checked != answer.MiddlePoint) {
                SendMessageA(GetDlgItem(dlg, kMiddlePointBox), BM_CLICK, 0, 0);
            }
            const int now = IsDlgButtonChecked(dlg, kMiddlePointBox) == BST_CHECKED ? 1 : 0;
            if (now != answer.MiddlePoint) {
                report_->Problems.push_back("the Middle point check box did not follow a click");
            }
        }
        report_->DialogAnswered = true;
        SendMessageA(GetDlgItem(dlg, answer.Cancel ? kCancelButton : IDOK), BM_CLICK, 0, 0);
        return;
    }
    if (IsWindow(dlg) && ++ticks_since_answer_ > kDialogPatienceTicks) {
        report_->Problems.push_back("the parameters dialog stayed open after its button was clicked; closed it");
        EndDialog(dlg, 0);
    }
}

int Modeller::OnMessageBox(HWND owner, const char* text, const char* caption, UINT flags) {
    const std::wstring wide_text = FromCp1251(text);
    const std::wstring wide_caption = FromCp1251(caption);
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
