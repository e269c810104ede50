// End-to-end tests of "Connect near points.dll" under Wine, run by the test host:
// the shared modeller side (tools/modeller_side) with the tests' recording and faults.
//
// The test host loads "Connect near points.dll" by file name,
// resolves its exports by name and by ordinal, drives the module's real modal
// dialog from a script of steps, and records everything the module does:
// requests and the arrays handed back, message boxes, and every heap block it
// allocates or releases (through its imports of MessageBoxA, HeapAlloc and
// HeapFree). It can also make a module allocation fail or the dialog
// impossible to create.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "host_messages.h"
#include "import_patch.h"
#include "mesh_records.h"
#include "modeller_side.h"
#include "plugin_exports_table.h"
#include "record_bytes.h"
#include "resource.h"

namespace test_host {

constexpr char kModuleFileName[] = "Connect near points.dll";

using modeller_side::Answer;
using modeller_side::DialogView;
using modeller_side::MessageName;
using modeller_side::MessageRecord;
using modeller_side::RequestBehaviour;
using PluginExports = modeller_side::PluginExportsTable;
using TextFunction = modeller_side::TextEntry;  // ReturnLabel, GetInfo

VertexRecord Vertex(float x, float y, float z, int32_t selected = 1, uint32_t host0 = 0, uint32_t host1 = 0);
FaceRecord Face(int32_t v0, int32_t v1, int32_t v2, uint32_t host0 = 0, uint32_t host1 = 0);
LinkRecord Link(int32_t vertex, uint32_t tag = 0);

struct BoxRecord {
    HWND Owner;
    std::string Text;  // the exact bytes
    bool NullCaption;
    std::string Caption;
    UINT Flags;
};

struct HandBackRecord {
    UINT Message;
    const void* Pointer;
    bool PointerIsHanded;  // the pointer of the array this host handed for the matching get
    int32_t Count;
    std::vector<unsigned char> Bytes;  // Count records, as they were during the request
};

// One heap block that passed between host and module.
struct BlockRecord {
    void* Pointer = nullptr;
    bool FromHost = false;  // handed over by a get reply; else allocated by the module
    UINT Message = 0;       // the get request that handed it
    size_t Size = 0;
    std::vector<unsigned char> Handed;     // contents when handed
    std::vector<unsigned char> AtRelease;  // contents just before the first release
    int Releases = 0;
};

using DialogAction = std::function<void(HWND dialog)>;

// Steps for the dialog driver; each runs on its own tick of the driver's timer,
// so that posted input is processed by the dialog's own loop in between.
namespace dialog {
DialogAction TypeDistance(const std::string& text);  // focus the box, select all, post the characters
DialogAction ClickCheckBox();
DialogAction SetMiddlePoint(int32_t wanted);  // click the check box unless it shows wanted already
DialogAction PressSpaceOnCheckBox();
DialogAction ClickOk();
DialogAction ClickCancel();
DialogAction PressEnter();   // posted to the control that has the focus
DialogAction PressEscape();  // posted to the control that has the focus
DialogAction CloseBox();     // the caption's close box (SC_CLOSE)
DialogAction SendCommand(WPARAM wparam);
DialogAction Snapshot();     // records a DialogView
}  // namespace dialog

class TestHost : public modeller_side::ModellerSide, public modeller_side::ImportObserver {
public:
    TestHost();
    ~TestHost() override;

    bool Loaded() const { return module_ != nullptr; }
    const std::string& LoadError() const { return load_error_; }
    const PluginExports& ExportsByOrdinal() const { return by_ordinal_; }

    // Unloads the module and loads it afresh, with everything this host set
    // and recorded back to its defaults: a run that starts from a new module.
    void Reload();

    // Runs ExecFunction(0) with the dialog driver armed.
    int32_t Exec();

    // --- What the host answers besides the shared side's hooks -----------
    int FailModuleAllocationAt = 0;  // 1-based HeapAlloc call of the module (per Exec) that fails; 0 none
    bool BlockDialogCreation = false;
    std::vector<DialogAction> DialogScript;

    // --- What was recorded in the latest Exec ------------------------------
    RecordMesh MeshBeforeExec;
    std::vector<BoxRecord> Boxes;
    std::vector<HandBackRecord> HandBacks;
    std::vector<DialogView> DialogViews;  // [k]: the dialog just before script step k ([0]: as found)
    int DialogsSeen = 0;
    int DialogsLeftOpen = 0;               // dialogs still open when their script ran out, closed by the
                                           // driver; counted over every Exec of this host
    std::vector<BlockRecord> Blocks;
    int ModuleAllocationCalls = 0;
    int ForeignReleases = 0;               // HeapFree of a block not handed over nor allocated
    int WrongHeapCalls = 0;                // HeapAlloc/HeapFree on another heap than the process heap

    // Every handed and allocated block released exactly once; nothing else released.
    bool AllBlocksReleasedOnce(std::string* why) const;

    int OnMessageBox(HWND owner, const char* text, const char* caption, UINT flags) override;
    void* OnHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) override;
    BOOL OnHeapFree(HANDLE heap, DWORD flags, void* block) override;

protected:
    bool HandOver(UINT get, void** array, int32_t* count) override;
    void OnSetRequest(UINT set, const void* array, int32_t count) override;
    LRESULT TakeBack(UINT set, const void* array, int32_t count) override;
    void OnTick() override;

private:
    void Load();
    void Unload();
    void ReleaseLeftoverBlocks();
    BlockRecord* FindBlock(const void* pointer);

    HMODULE module_ = nullptr;
    std::string load_error_;
    PluginExports by_ordinal_;
    bool armed_ = false;
    HWND dialog_ = nullptr;
    size_t next_step_ = 0;
    int idle_ticks_ = 0;
    int focus_ticks_ = 0;
    HHOOK cbt_hook_ = nullptr;
};

}  // namespace test_host
