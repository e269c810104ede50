#include "test_host.h"

#include <cstdio>
#include <cstring>
#include <sstream>

namespace test_host {

namespace {

TestHost* g_host = nullptr;  // the one host whose module is loaded

// A crash in the module or the host ends the test program at once with a
// line on stderr, instead of waiting for a debugger.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
    std::fprintf(stderr, "test host: unhandled exception 0x%08lX at %p\n",
                 static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
                 info->ExceptionRecord->ExceptionAddress);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

const bool g_crash_reporting = [] {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(ReportCrash);
    return true;
}();

constexpr UINT_PTR kDriverTimerMs = 10;
constexpr int kDialogPatienceTicks = 300;  // ticks after the script ran out before the driver closes the dialog
// A dialog that has just been shown may not own the keyboard focus yet (the
// first window of a new display is activated late); the driver waits this
// many ticks for the focus before it looks at the dialog.
constexpr int kFocusPatienceTicks = 200;
const char kHostWindowClass[] = "TarvoskTestHostWindow";
const char kDialogClass[] = "#32770";

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (g_host != nullptr && message >= kQueryState && message <= kSetLinks) {
        return g_host->OnHostMessage(message, wparam, lparam);
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

void CALLBACK DriverTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    if (g_host != nullptr) {
        g_host->OnDriverTick();
    }
}

LRESULT CALLBACK BlockDialogsHook(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HCBT_CREATEWND) {
        const CBT_CREATEWNDA* create = reinterpret_cast<const CBT_CREATEWNDA*>(lparam);
        const LPCSTR cls = create->lpcs->lpszClass;
        const bool is_dialog = IS_INTRESOURCE(cls) ? reinterpret_cast<ULONG_PTR>(cls) == 32770
                                                   : std::strcmp(cls, kDialogClass) == 0;
        if (is_dialog) {
            return 1;  // refuse the window: the dialog cannot be created
        }
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

int WINAPI MessageBoxReplacement(HWND owner, LPCSTR text, LPCSTR caption, UINT flags) {
    return g_host != nullptr ? g_host->MessageBoxHook(owner, text, caption, flags) : IDOK;
}
LPVOID WINAPI HeapAllocReplacement(HANDLE heap, DWORD flags, SIZE_T size) {
    return g_host != nullptr ? g_host->HeapAllocHook(heap, flags, size) : HeapAlloc(heap, flags, size);
}
BOOL WINAPI HeapFreeReplacement(HANDLE heap, DWORD flags, LPVOID block) {
    return g_host != nullptr ? g_host->HeapFreeHook(heap, flags, block) : HeapFree(heap, flags, block);
}

BOOL CALLBACK FindThreadDialog(HWND window, LPARAM found) {
    char cls[16] = {};
    GetClassNameA(window, cls, sizeof cls);
    if (std::strcmp(cls, kDialogClass) == 0) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

std::string WindowText(HWND window) {
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

size_t RecordSize(UINT message) {
    switch (message) {
        case kGetVertices:
        case kSetVertices:
            return sizeof(VertexRecord);
        case kGetFaces:
        case kSetFaces:
            return sizeof(FaceRecord);
        default:
            return sizeof(LinkRecord);
    }
}

}  // namespace

std::vector<unsigned char> BytesOf(const void* data, size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    return size == 0 ? std::vector<unsigned char>() : std::vector<unsigned char>(bytes, bytes + size);
}

bool SameBytes(const Mesh& a, const Mesh& b) {
    return BytesOf(a.Vertices) == BytesOf(b.Vertices) && BytesOf(a.Faces) == BytesOf(b.Faces) &&
           BytesOf(a.Links) == BytesOf(b.Links);
}

VertexRecord Vertex(float x, float y, float z, int32_t selected, uint32_t host0, uint32_t host1) {
    VertexRecord v;
    v.X = x;
    v.Y = y;
    v.Z = z;
    v.HostField[0] = host0;
    v.HostField[1] = host1;
    v.Selected = selected;
    return v;
}

FaceRecord Face(int32_t v0, int32_t v1, int32_t v2, uint32_t host0, uint32_t host1) {
    FaceRecord f;
    f.V0 = v0;
    f.V1 = v1;
    f.V2 = v2;
    f.HostField[0] = host0;
    f.HostField[1] = host1;
    return f;
}

LinkRecord Link(int32_t vertex, uint32_t tag) {
    LinkRecord l;
    for (int k = 0; k < 5; ++k) {
        l.HostField[k] = tag * 16u + static_cast<uint32_t>(k);
    }
    l.Vertex = vertex;
    return l;
}

// --- Dialog actions ----------------------------------------------------------

namespace dialog {

DialogAction TypeDistance(const std::string& text) {
    return [text](HWND dlg) {
        HWND edit = GetDlgItem(dlg, 1000);
        SetFocus(edit);
        SendMessageA(edit, EM_SETSEL, 0, -1);
        if (text.empty()) {
            PostMessageA(edit, WM_CHAR, VK_BACK, 0x000E0001);
        }
        for (char c : text) {
            PostMessageA(edit, WM_CHAR, static_cast<unsigned char>(c), 1);
        }
    };
}

DialogAction ClickCheckBox() {
    return [](HWND dlg) { SendMessageA(GetDlgItem(dlg, 1001), BM_CLICK, 0, 0); };
}

DialogAction PressSpaceOnCheckBox() {
    return [](HWND dlg) {
        HWND box = GetDlgItem(dlg, 1001);
        SetFocus(box);
        PostMessageA(box, WM_KEYDOWN, VK_SPACE, 0x00390001);
        PostMessageA(box, WM_KEYUP, VK_SPACE, static_cast<LPARAM>(0xC0390001u));
    };
}

DialogAction ClickOk() {
    return [](HWND dlg) { SendMessageA(GetDlgItem(dlg, IDOK), BM_CLICK, 0, 0); };
}

DialogAction ClickCancel() {
    return [](HWND dlg) { SendMessageA(GetDlgItem(dlg, 7), BM_CLICK, 0, 0); };
}

DialogAction PressEnter() {
    return [](HWND dlg) {
        HWND focus = GetFocus();
        PostMessageA(focus != nullptr ? focus : dlg, WM_KEYDOWN, VK_RETURN, 0x001C0001);
    };
}

DialogAction PressEscape() {
    return [](HWND dlg) {
        HWND focus = GetFocus();
        PostMessageA(focus != nullptr ? focus : dlg, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    };
}

DialogAction CloseBox() {
    return [](HWND dlg) { PostMessageA(dlg, WM_SYSCOMMAND, SC_CLOSE, 0); };
}

DialogAction SendCommand(WPARAM wparam) {
    return [wparam](HWND dlg) { SendMessageA(dlg, WM_COMMAND, wparam, 0); };
}

DialogAction Snapshot() {
    return [](HWND) {};  // the driver records a view before every step, this one included
}

}  // namespace dialog

// --- TestHost ----------------------------------------------------------------

TestHost::TestHost() {
    g_host = this;
    module_ = LoadLibraryA(kModuleFileName);
    if (module_ == nullptr) {
        load_error_ = "LoadLibrary failed with error " + std::to_string(GetLastError());
        return;
    }
    ResolveExportsByName(module_, &exports_);
    ResolveExportsByOrdinal(module_, &by_ordinal_);

    const int boxes = PatchImport(module_, "USER32.dll", "MessageBoxA", reinterpret_cast<const void*>(MessageBoxReplacement));
    const int allocs = PatchImport(module_, "KERNEL32.dll", "HeapAlloc", reinterpret_cast<const void*>(HeapAllocReplacement));
    const int frees = PatchImport(module_, "KERNEL32.dll", "HeapFree", reinterpret_cast<const void*>(HeapFreeReplacement));
    if (boxes != 1 || allocs != 1 || frees != 1) {
        load_error_ = "could not patch the module's imports of MessageBoxA, HeapAlloc and HeapFree";
    }

    WNDCLASSA wc = {};
    wc.lpfnWndProc = HostWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kHostWindowClass;
    RegisterClassA(&wc);  // fails harmlessly when already registered
    window_ = CreateWindowExA(0, kHostWindowClass, "Tarvosk test host", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
}

TestHost::~TestHost() {
    // Blocks the module failed to release are released here, so a faulty
    // module does not make the test host leak.
    for (BlockRecord& block : Blocks) {
        if (block.Releases == 0) {
            HeapFree(GetProcessHeap(), 0, block.Pointer);
        }
    }
    if (cbt_hook_ != nullptr) {
        UnhookWindowsHookEx(cbt_hook_);
    }
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
    if (module_ != nullptr) {
        FreeLibrary(module_);
    }
    g_host = nullptr;
}

void TestHost::Attach(int32_t language) {
    exports_.ReturnLabel(language);
    exports_.InitWindow(window_);
}

int32_t TestHost::Exec() {
    for (BlockRecord& block : Blocks) {
        if (block.Releases == 0) {
            HeapFree(GetProcessHeap(), 0, block.Pointer);
        }
    }
    MeshBeforeExec = HostMesh;
    Messages.clear();
    Boxes.clear();
    HandBacks.clear();
    DialogViews.clear();
    Blocks.clear();
    handed_.clear();
    DialogsSeen = 0;
    ModuleAllocationCalls = 0;
    ForeignReleases = 0;
    WrongHeapCalls = 0;
    dialog_ = nullptr;
    next_step_ = 0;
    idle_ticks_ = 0;

    if (BlockDialogCreation) {
        cbt_hook_ = SetWindowsHookExA(WH_CBT, BlockDialogsHook, nullptr, GetCurrentThreadId());
    }
    const UINT_PTR timer = SetTimer(nullptr, 0, kDriverTimerMs, DriverTimerProc);
    armed_ = true;
    const int32_t result = exports_.ExecFunction(0);
    armed_ = false;
    KillTimer(nullptr, timer);
    if (cbt_hook_ != nullptr) {
        UnhookWindowsHookEx(cbt_hook_);
        cbt_hook_ = nullptr;
    }
    // Drop driver ticks that were queued but not dispatched.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) {
    }
    return result;
}

void TestHost::OnDriverTick() {
    if (!armed_) {
        return;
    }
    if (dialog_ == nullptr || !IsWindow(dialog_)) {
        HWND found = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), FindThreadDialog, reinterpret_cast<LPARAM>(&found));
        if (found == nullptr || found == dialog_ || !IsWindowVisible(found)) {
            return;
        }
        dialog_ = found;
        ++DialogsSeen;
        next_step_ = 0;
        idle_ticks_ = 0;
        focus_ticks_ = 0;
    }
    if (next_step_ == 0 && GetFocus() == nullptr && ++focus_ticks_ < kFocusPatienceTicks) {
        return;
    }
    DialogView view;
    view.Title = WindowText(dialog_);
    view.DistanceText = WindowText(GetDlgItem(dialog_, 1000));
    view.MiddlePointCheck = IsDlgButtonChecked(dialog_, 1001);
    HWND focus = GetFocus();
    view.FocusId = focus != nullptr ? GetDlgCtrlID(focus) : 0;
    view.Visible = IsWindowVisible(dialog_) != FALSE;
    // DialogViews[k] is the dialog as it was before step k; a script without
    // steps still gets the view as found.
    if (next_step_ < DialogScript.size()) {
        DialogViews.push_back(view);
        DialogScript[next_step_++](dialog_);
        return;
    }
    if (DialogScript.empty() && DialogViews.empty()) {
        DialogViews.push_back(view);
    }
    if (++idle_ticks_ > kDialogPatienceTicks) {
        ++DialogsLeftOpen;
        EndDialog(dialog_, 0);
    }
}

LRESULT TestHost::OnHostMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    LRESULT result = 0;
    if (message == kQueryState) {
        const RequestBehaviour& how = Behaviour[message];
        if (how.How == Answer::Reply) {
            if (ModeReplyTwice) {
                static int32_t wrong_mode = 0;
                exports_.ReturnData(&wrong_mode, 9);
            }
            exports_.ReturnData(NullModePointer ? nullptr : &ModeValue, ModeCount);
        }
        result = how.How == Answer::Refuse ? 0 : 1;
    } else if (message == kGetVertices || message == kGetFaces || message == kGetLinks) {
        result = AnswerGet(message);
    } else {
        result = AnswerSet(message, wparam, lparam);
    }
    Messages.push_back(MessageRecord{message, wparam, lparam, result});
    return result;
}

LRESULT TestHost::AnswerGet(UINT message) {
    const RequestBehaviour& how = Behaviour[message];
    if (how.How != Answer::Reply) {
        return how.How == Answer::Refuse ? 0 : 1;
    }
    const void* source = nullptr;
    size_t count = 0;
    if (message == kGetVertices) {
        source = HostMesh.Vertices.data();
        count = HostMesh.Vertices.size();
    } else if (message == kGetFaces) {
        source = HostMesh.Faces.data();
        count = HostMesh.Faces.size();
    } else {
        source = HostMesh.Links.data();
        count = HostMesh.Links.size();
    }
    void* array = nullptr;
    if (how.SameArrayAs != 0) {
        array = const_cast<void*>(handed_[how.SameArrayAs]);
    } else if (!how.NullArray) {
        const size_t size = count * RecordSize(message);
        array = HeapAlloc(GetProcessHeap(), 0, size);
        if (size != 0) {
            std::memcpy(array, source, size);
        }
        BlockRecord block;
        block.Pointer = array;
        block.FromHost = true;
        block.Message = message;
        block.Size = size;
        block.Handed = BytesOf(array, size);
        Blocks.push_back(block);
    }
    handed_[message] = array;
    exports_.ReturnData(array, how.CountOverride ? *how.CountOverride : static_cast<int32_t>(count));
    return 1;
}

LRESULT TestHost::AnswerSet(UINT message, WPARAM wparam, LPARAM lparam) {
    const void* pointer = reinterpret_cast<const void*>(wparam);
    const int32_t count = static_cast<int32_t>(lparam);
    const UINT get = message - 1;
    HandBackRecord record;
    record.Message = message;
    record.Pointer = pointer;
    record.PointerIsHanded = handed_.count(get) != 0 && handed_[get] == pointer;
    record.Count = count;
    // Read no further than the block this host handed over.
    const BlockRecord* block = FindBlock(pointer);
    const size_t wanted = count > 0 ? static_cast<size_t>(count) * RecordSize(message) : 0;
    if (block != nullptr && block->Releases == 0 && wanted <= block->Size) {
        record.Bytes = BytesOf(pointer, wanted);
    }
    HandBacks.push_back(record);

    const RequestBehaviour& how = Behaviour[message];
    if (how.How == Answer::Refuse) {
        return 0;
    }
    if (record.Bytes.size() == wanted) {
        if (message == kSetVertices) {
            HostMesh.Vertices.resize(count > 0 ? count : 0);
            std::memcpy(HostMesh.Vertices.data(), record.Bytes.data(), wanted);
        } else if (message == kSetFaces) {
            HostMesh.Faces.resize(count > 0 ? count : 0);
            std::memcpy(HostMesh.Faces.data(), record.Bytes.data(), wanted);
        } else {
            HostMesh.Links.resize(count > 0 ? count : 0);
            std::memcpy(HostMesh.Links.data(), record.Bytes.data(), wanted);
        }
    }
    return 1;
}

BlockRecord* TestHost::FindBlock(const void* pointer) {
    if (pointer == nullptr) {
        return nullptr;
    }
    for (BlockRecord& block : Blocks) {
        if (block.Pointer == pointer && block.Releases == 0) {
            return &block;
        }
    }
    for (BlockRecord& block : Blocks) {
        if (block.Pointer == pointer) {
            return &block;
        }
    }
    return nullptr;
}

int TestHost::MessageBoxHook(HWND owner, const char* text, const char* caption, UINT flags) {
    BoxRecord box;
    box.Owner = owner;
    box.Text = text != nullptr ? text : "";
    box.NullCaption = caption == nullptr;
    box.Caption = caption != nullptr ? caption : "";
    box.Flags = flags;
    Boxes.push_back(box);
    return IDOK;
}

void* TestHost::HeapAllocHook(HANDLE heap, DWORD flags, SIZE_T size) {
    if (!armed_) {
        return HeapAlloc(heap, flags, size);
    }
    if (heap != GetProcessHeap()) {
        ++WrongHeapCalls;
    }
    ++ModuleAllocationCalls;
    if (ModuleAllocationCalls == FailModuleAllocationAt) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* block = HeapAlloc(heap, flags, size);
    if (block != nullptr) {
        BlockRecord record;
        record.Pointer = block;
        record.Size = size;
        Blocks.push_back(record);
    }
    return block;
}

BOOL TestHost::HeapFreeHook(HANDLE heap, DWORD flags, void* pointer) {
    if (!armed_) {
        return HeapFree(heap, flags, pointer);
    }
    if (heap != GetProcessHeap()) {
        ++WrongHeapCalls;
    }
    BlockRecord* block = FindBlock(pointer);
    if (block == nullptr) {
        ++ForeignReleases;
        return FALSE;  // never let a stray release reach the heap
    }
    if (++block->Releases > 1) {
        return FALSE;  // a second release is recorded, not performed
    }
    if (block->FromHost) {
        block->AtRelease = BytesOf(pointer, block->Size);
    }
    return HeapFree(heap, flags, pointer);
}

std::vector<UINT> TestHost::MessageSequence() const {
    std::vector<UINT> sequence;
    for (const MessageRecord& m : Messages) {
        sequence.push_back(m.Message);
    }
    return sequence;
}

const HandBackRecord* TestHost::FindHandBack(UINT message) const {
    for (const HandBackRecord& record : HandBacks) {
        if (record.Message == message) {
            return &record;
        }
    }
    return nullptr;
}

bool TestHost::AllBlocksReleasedOnce(std::string* why) const {
    std::ostringstream out;
    for (const BlockRecord& block : Blocks) {
        if (block.Releases != 1) {
            out << (block.FromHost ? std::string("array handed for ") + MessageName(block.Message)
                                   : std::string("module block of ") + std::to_string(block.Size) + " bytes")
                << " released " << block.Releases << " times; ";
        }
    }
    if (ForeignReleases != 0) {
        out << ForeignReleases << " releases of unknown blocks; ";
    }
    if (WrongHeapCalls != 0) {
        out << WrongHeapCalls << " heap calls on another heap; ";
    }
    if (why != nullptr) {
        *why = out.str();
    }
    return out.str().empty();
}

}  // namespace test_host
