/*
 * Loads the module, routes its heap and message box calls through the host, and runs it while a
 * timer works its dialog. Exec clears the records, arms the host and starts the run; while armed,
 * OnTick plays at most one script step per tick and heap calls are logged. HandOver and
 * OnHeapAlloc add entries to Blocks, and the release, hand-back and final checks look them up
 * there. For each set request OnSetRequest must run before TakeBack, which reads the record just
 * added. Outside Exec, heap calls pass straight through unrecorded.
 */
#include "test_host.h"

#include <cstdio>
#include <cstring>
#include <sstream>

namespace test_host {

namespace {

// A crash in the module or the host ends the test program at once with a
// line on stderr, instead of waiting for a debugger.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
    std::fprintf(stderr, "test host: unhandled exception 0x%08lX at %p\n",
                 static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
                 info->ExceptionRecord->ExceptionAddress);
    // TerminateProcess does not flush C streams, so the line is pushed out first.
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

// The initialiser runs at program start-up, so no main has to install the handler. SetErrorMode
// also turns off system error boxes that would wait for a click.
const bool g_crash_reporting = [] {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(ReportCrash);
    return true;
}();

constexpr UINT kDriverTimerMs = 10;
// At 10 ms a tick this is about 3 seconds.
constexpr int kDialogPatienceTicks = 300;  // ticks after the script ran out before the driver closes the dialog
// A dialog that has just been shown may not own the keyboard focus yet (the
// first window of a new display is activated late); the driver waits this
// many ticks for the focus before it looks at the dialog.
constexpr int kFocusPatienceTicks = 200;

// Sees windows being created on the thread while Exec has the hook installed, refuses those of the
// dialog class and passes the rest on.
LRESULT CALLBACK BlockDialogsHook(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HCBT_CREATEWND) {
        const CBT_CREATEWNDA* create = reinterpret_cast<const CBT_CREATEWNDA*>(lparam);
        const LPCSTR cls = create->lpcs->lpszClass;
        // The class can arrive as an atom or as a string. The atom has to be tested first, since
        // strcmp would treat its small number as an address.
        const bool is_dialog = IS_INTRESOURCE(cls) ? reinterpret_cast<ULONG_PTR>(cls) == 32770
                                                   : std::strcmp(cls, "#32770") == 0;
        if (is_dialog) {
            return 1;  // refuse the window: the dialog cannot be created
        }
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

// A driver step that calls one of the shared dialog driver's actions.
DialogAction Step(void (*action)(HWND)) {
    return [action](HWND dlg) { action(dlg); };
}

}  // namespace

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

// Fills the host fields with values that differ by record and by position, so a swapped or lost
// field shows up. Tag 2, for example, gives 32 to 36; five fields fit within the step of 16, so
// neighbouring tags do not overlap.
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
    // The text is captured by value because the step runs on a later tick, when the caller's
    // string may be gone.
    return [text](HWND dlg) { modeller_side::TypeDistance(dlg, text); };
}

DialogAction ClickCheckBox() { return Step(modeller_side::ClickCheckBox); }

DialogAction SetMiddlePoint(int32_t wanted) {
    return [wanted](HWND dlg) { modeller_side::SetMiddlePoint(dlg, wanted != 0); };
}

DialogAction PressSpaceOnCheckBox() { return Step(modeller_side::PressSpaceOnCheckBox); }

DialogAction ClickOk() { return Step(modeller_side::ClickOk); }

DialogAction ClickCancel() { return Step(modeller_side::ClickCancel); }

DialogAction PressEnter() { return Step(modeller_side::PressEnter); }

DialogAction PressEscape() { return Step(modeller_side::PressEscape); }

DialogAction CloseBox() { return Step(modeller_side::CloseBox); }

DialogAction SendCommand(WPARAM wparam) {
    // Sent rather than posted: the dialog has handled the command by the time the step returns.
    return [wparam](HWND dlg) { SendMessageA(dlg, WM_COMMAND, wparam, 0); };
}

DialogAction Snapshot() {
    return [](HWND) {};  // the driver records a view before every step, this one included
}

}  // namespace dialog

// --- TestHost ----------------------------------------------------------------

TestHost::TestHost() {
    Load();
    OpenWindow("TarvoskTestHostWindow", "Tarvosk test host");
}

TestHost::~TestHost() { Unload(); }

void TestHost::Load() {
    // The observer is in place before any import is patched, so a redirected call finds a
    // receiver.
    modeller_side::SetImportObserver(this);
    module_ = LoadLibraryA(kModuleFileName);
    if (module_ == nullptr) {
        load_error_ = "LoadLibrary failed with error " + std::to_string(GetLastError());
        return;
    }
    PluginExports exports;
    modeller_side::ResolveExportsByName(module_, &exports);
    // This second table is only kept for comparison through ExportsByOrdinal(); the host is
    // connected to the exports found by name.
    modeller_side::ResolveExportsByOrdinal(module_, &by_ordinal_);
    Connect(exports);

    using modeller_side::ObservedCall;
    const int boxes = modeller_side::ObserveImport(module_, ObservedCall::MessageBoxA);
    const int allocs = modeller_side::ObserveImport(module_, ObservedCall::HeapAlloc);
    const int frees = modeller_side::ObserveImport(module_, ObservedCall::HeapFree);
    // Each import must be patched exactly once, or calls could bypass the records. The module
    // stays loaded here, so Loaded() is still true and callers have to look at LoadError() too.
    if (boxes != 1 || allocs != 1 || frees != 1) {
        load_error_ = "could not patch the module's imports of MessageBoxA, HeapAlloc and HeapFree";
    }
}

void TestHost::Unload() {
    // Blocks the module failed to release are released here, so a faulty
    // module does not make the test host leak.
    ReleaseLeftoverBlocks();
    if (cbt_hook_ != nullptr) {
        UnhookWindowsHookEx(cbt_hook_);
        cbt_hook_ = nullptr;
    }
    // The observer is cleared only after this, because the module's unloading code may still call
    // the patched imports.
    if (module_ != nullptr) {
        FreeLibrary(module_);
        module_ = nullptr;
    }
    // Another host may have registered itself since, and its registration must survive the end of
    // this one.
    if (modeller_side::CurrentImportObserver() == this) {
        modeller_side::SetImportObserver(nullptr);
    }
}

void TestHost::Reload() {
    // Has to come first: it still needs the module handle and the entries of Blocks, which are
    // cleared below.
    Unload();
    load_error_.clear();
    // Empty tables drop the pointers into the unloaded module, so none of them lingers if the new
    // load fails.
    Connect(PluginExports{});
    by_ordinal_ = PluginExports{};
    Mesh = RecordMesh{};
    ModeValue = EDIT_MODE_POINTS;
    ModeCount = 0;
    NullModePointer = false;
    ModeReplyTwice = false;
    Behaviour.clear();
    FailModuleAllocationAt = 0;
    BlockDialogCreation = false;
    DialogScript.clear();
    MeshBeforeExec = RecordMesh{};
    Messages.clear();
    Boxes.clear();
    HandBacks.clear();
    DialogViews.clear();
    DialogsSeen = 0;
    Blocks.clear();
    ModuleAllocationCalls = 0;
    ForeignReleases = 0;
    WrongHeapCalls = 0;
    Load();
}

// Frees what is still held but does not mark it as released, so Blocks must be cleared, or the
// host must end, before this runs again; otherwise the same block would be freed twice.
void TestHost::ReleaseLeftoverBlocks() {
    for (BlockRecord& block : Blocks) {
        if (block.Releases == 0) {
            HeapFree(GetProcessHeap(), 0, block.Pointer);
        }
    }
}

int32_t TestHost::Exec() {
    // Must run before Blocks is cleared, since those entries are the only record of what is left
    // over from the previous run.
    ReleaseLeftoverBlocks();
    // TakeBack writes the results into Mesh, so the input is copied now for later comparison.
    MeshBeforeExec = Mesh;
    Boxes.clear();
    HandBacks.clear();
    DialogViews.clear();
    Blocks.clear();
    DialogsSeen = 0;
    ModuleAllocationCalls = 0;
    ForeignReleases = 0;
    WrongHeapCalls = 0;
    dialog_ = nullptr;
    next_step_ = 0;
    idle_ticks_ = 0;

    if (BlockDialogCreation) {
        // The hook covers this thread only and is removed after the run.
        cbt_hook_ = SetWindowsHookExA(WH_CBT, BlockDialogsHook, nullptr, GetCurrentThreadId());
    }
    // Armed just around the call, so heap calls at load or unload time neither enter the records
    // nor shift the count used by FailModuleAllocationAt.
    armed_ = true;
    const int32_t result = ModellerSide::Exec(kDriverTimerMs);
    armed_ = false;
    if (cbt_hook_ != nullptr) {
        UnhookWindowsHookEx(cbt_hook_);
        cbt_hook_ = nullptr;
    }
    return result;
}

void TestHost::OnTick() {
    if (!armed_) {
        return;
    }
    // Once the known dialog is gone a new one is looked for, and a second dialog in the same run
    // starts the script again from its first step.
    if (dialog_ == nullptr || !IsWindow(dialog_)) {
        HWND found = modeller_side::FindParametersDialog();
        if (found == nullptr || found == dialog_) {
            return;
        }
        dialog_ = found;
        ++DialogsSeen;
        next_step_ = 0;
        idle_ticks_ = 0;
        focus_ticks_ = 0;
    }
    // The wait applies only before the first step. Up to 199 ticks without focus are skipped; the
    // 200th goes on regardless, so a missing focus cannot stall the run.
    if (next_step_ == 0 && GetFocus() == nullptr && ++focus_ticks_ < kFocusPatienceTicks) {
        return;
    }
    // Read before the step, because the step may close the dialog.
    const DialogView view = modeller_side::ReadDialog(dialog_);
    // DialogViews[k] is the dialog as it was before step k; a script without
    // steps still gets the view as found.
    if (next_step_ < DialogScript.size()) {
        DialogViews.push_back(view);
        // The index moves on before the action runs, so a tick that arrives during a step does not
        // repeat it.
        DialogScript[next_step_++](dialog_);
        return;
    }
    if (DialogScript.empty() && DialogViews.empty()) {
        DialogViews.push_back(view);
    }
    // Counts only ticks after the script ran out. On the 301st the dialog is ended with result 0,
    // so that Exec can return instead of waiting for ever.
    if (++idle_ticks_ > kDialogPatienceTicks) {
        ++DialogsLeftOpen;
        EndDialog(dialog_, 0);
    }
}

bool TestHost::HandOver(UINT get, void** array, int32_t* count) {
    // When the shared side hands nothing over, no block is recorded and none is expected back.
    if (!ModellerSide::HandOver(get, array, count)) {
        return false;
    }
    BlockRecord block;
    block.Pointer = *array;
    block.FromHost = true;
    block.Message = get;
    // This size is also the limit up to which OnSetRequest reads the array later.
    block.Size = static_cast<size_t>(*count) * modeller_side::RecordSize(get);
    block.Handed = BytesOf(*array, block.Size);
    Blocks.push_back(block);
    return true;
}

void TestHost::OnSetRequest(UINT set, const void* array, int32_t count) {
    // Relies on each set message being numbered one above its get message.
    const UINT get = set - 1;
    HandBackRecord record;
    record.Message = set;
    record.Pointer = array;
    // The null test keeps a null array from counting as a match when nothing was handed over for
    // this request.
    record.PointerIsHanded = HandedArray(get) != nullptr && HandedArray(get) == array;
    record.Count = count;
    // Read no further than the block this host handed over.
    const BlockRecord* block = FindBlock(array);
    // A negative count becomes 0 bytes; cast directly to size_t it would turn into a huge size.
    const size_t wanted = count > 0 ? static_cast<size_t>(count) * modeller_side::RecordSize(set) : 0;
    // Only a block that is still held is read, and only within its size: an array handed over with
    // 8 records is read for a count of 6 but not for 9. Otherwise Bytes stays empty.
    if (block != nullptr && block->Releases == 0 && wanted <= block->Size) {
        record.Bytes = BytesOf(array, wanted);
    }
    HandBacks.push_back(record);
}

LRESULT TestHost::TakeBack(UINT set, const void* /*array*/, int32_t count) {
    const HandBackRecord& record = HandBacks.back();
    const size_t wanted = count > 0 ? static_cast<size_t>(count) * modeller_side::RecordSize(set) : 0;
    // The sizes differ when OnSetRequest declined to read the array; the mesh then stays as it
    // was, though the request is still answered with 1.
    if (record.Bytes.size() == wanted) {
        StoreInMesh(set, record.Bytes.data(), count);
    }
    return 1;
}

// The heap may reuse the address of a released block, so entries still held are searched first.
// Released ones come second, which lets OnHeapFree recognise a repeated release. The returned
// pointer is valid only until Blocks grows or is cleared.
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

int TestHost::OnMessageBox(HWND owner, const char* text, const char* caption, UINT flags) {
    BoxRecord box;
    box.Owner = owner;
    box.Text = text != nullptr ? text : "";
    box.NullCaption = caption == nullptr;
    box.Caption = caption != nullptr ? caption : "";
    box.Flags = flags;
    Boxes.push_back(box);
    // Answers at once as if OK had been clicked; no window is shown, so the run does not block.
    return IDOK;
}

void* TestHost::OnHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) {
    if (!armed_) {
        return HeapAlloc(heap, flags, size);
    }
    if (heap != GetProcessHeap()) {
        ++WrongHeapCalls;
    }
    ++ModuleAllocationCalls;
    // The count is at least 1 here, so a setting of 0 never matches. With 3, the first two calls
    // go through, the third returns null and the fourth goes through again. The refused call adds
    // no entry to Blocks.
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

BOOL TestHost::OnHeapFree(HANDLE heap, DWORD flags, void* pointer) {
    if (!armed_) {
        return HeapFree(heap, flags, pointer);
    }
    if (heap != GetProcessHeap()) {
        ++WrongHeapCalls;
    }
    BlockRecord* block = FindBlock(pointer);
    // A null pointer finds no block either, so it is counted here too.
    if (block == nullptr) {
        ++ForeignReleases;
        return FALSE;  // never let a stray release reach the heap
    }
    if (++block->Releases > 1) {
        return FALSE;  // a second release is recorded, not performed
    }
    if (block->FromHost) {
        // The contents have to be copied before the release, since the memory may not be read
        // afterwards.
        block->AtRelease = BytesOf(pointer, block->Size);
    }
    return HeapFree(heap, flags, pointer);
}

bool TestHost::AllBlocksReleasedOnce(std::string* why) const {
    std::ostringstream out;
    for (const BlockRecord& block : Blocks) {
        // Both a block never released (0) and one released twice (2) are reported.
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
    // The text doubles as the verdict: each broken rule adds to it, so empty means all of them
    // held. The result is the same when why is null.
    return out.str().empty();
}

}  // namespace test_host
