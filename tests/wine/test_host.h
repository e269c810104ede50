// A stand-in for the modeller: loads "Connect near points.dll" by file name,
// resolves its exports, owns a window that answers the module's seven
// requests from a mesh it holds, drives the module's real modal dialog through
// the platform's dialog manager, and records everything the module does:
// requests, message boxes (through the module's import of MessageBoxA) and
// every heap block it allocates or releases (through its imports of HeapAlloc
// and HeapFree).
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host_messages.h"
#include "import_patch.h"
#include "mesh_records.h"
#include "plugin_exports_table.h"

namespace test_host {

constexpr char kModuleFileName[] = "Connect near points.dll";

// Host messages (kQueryState ... kSetLinks), MessageName and PatchImport.
using namespace plugin_host;

// The module's entry points, by name and by ordinal.
using PluginExports = PluginExportsTable;
using TextFunction = TextEntry;  // ReturnLabel, GetInfo

struct Mesh {
    std::vector<VertexRecord> Vertices;
    std::vector<FaceRecord> Faces;
    std::vector<LinkRecord> Links;
};

std::vector<unsigned char> BytesOf(const void* data, size_t size);
template <typename Record>
std::vector<unsigned char> BytesOf(const std::vector<Record>& records) {
    return BytesOf(records.data(), records.size() * sizeof(Record));
}
bool SameBytes(const Mesh& a, const Mesh& b);

VertexRecord Vertex(float x, float y, float z, int32_t selected = 1, uint32_t host0 = 0, uint32_t host1 = 0);
FaceRecord Face(int32_t v0, int32_t v1, int32_t v2, uint32_t host0 = 0, uint32_t host1 = 0);
LinkRecord Link(int32_t vertex, uint32_t tag = 0);

// How the host answers one request.
enum class Answer {
    Reply,      // do what the modeller must (ReturnData for the four queries), result 1
    Refuse,     // result 0, no ReturnData
    SkipReply,  // result 1 but no ReturnData
};

struct RequestBehaviour {
    Answer How = Answer::Reply;
    bool NullArray = false;              // get: hand a null pointer instead of an array
    std::optional<int32_t> CountOverride;  // get: report this count instead of the true one
    UINT SameArrayAs = 0;                // get: hand the array already handed for that get again
};

struct MessageRecord {
    UINT Message;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
};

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

// What the dialog showed at one moment.
struct DialogView {
    std::string Title;
    std::string DistanceText;
    UINT MiddlePointCheck = 0;
    int FocusId = 0;
    bool Visible = false;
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
DialogAction PressSpaceOnCheckBox();
DialogAction ClickOk();
DialogAction ClickCancel();
DialogAction PressEnter();   // posted to the control that has the focus
DialogAction PressEscape();  // posted to the control that has the focus
DialogAction CloseBox();     // the caption's close box (SC_CLOSE)
DialogAction SendCommand(WPARAM wparam);
DialogAction Snapshot();     // records a DialogView
}  // namespace dialog

class TestHost {
public:
    TestHost();
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    bool Loaded() const { return module_ != nullptr; }
    const std::string& LoadError() const { return load_error_; }
    const PluginExports& Exports() const { return exports_; }
    const PluginExports& ExportsByOrdinal() const { return by_ordinal_; }
    HWND Window() const { return window_; }

    // What the modeller does before the command can run.
    void Attach(int32_t language);

    // Runs ExecFunction(0) with the dialog driver armed.
    int32_t Exec();

    // --- What the host answers -------------------------------------------
    Mesh HostMesh;            // replaced by the set requests, as the modeller would
    int32_t ModeValue = 1;
    int32_t ModeCount = 0;
    bool NullModePointer = false;
    bool ModeReplyTwice = false;  // first ReturnData(pointer to 0, 9), then the true pair
    std::map<UINT, RequestBehaviour> Behaviour;
    int FailModuleAllocationAt = 0;  // 1-based HeapAlloc call of the module (per Exec) that fails; 0 none
    bool BlockDialogCreation = false;
    std::vector<DialogAction> DialogScript;

    // --- What was recorded in the latest Exec ------------------------------
    Mesh MeshBeforeExec;
    std::vector<MessageRecord> Messages;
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

    std::vector<UINT> MessageSequence() const;
    const HandBackRecord* FindHandBack(UINT message) const;
    // Every handed and allocated block released exactly once; nothing else released.
    bool AllBlocksReleasedOnce(std::string* why) const;

    // Internal, used by the window procedure and the hooks.
    LRESULT OnHostMessage(UINT message, WPARAM wparam, LPARAM lparam);
    void OnDriverTick();
    int MessageBoxHook(HWND owner, const char* text, const char* caption, UINT flags);
    void* HeapAllocHook(HANDLE heap, DWORD flags, SIZE_T size);
    BOOL HeapFreeHook(HANDLE heap, DWORD flags, void* block);

private:
    LRESULT AnswerGet(UINT message);
    LRESULT AnswerSet(UINT message, WPARAM wparam, LPARAM lparam);
    BlockRecord* FindBlock(const void* pointer);

    HMODULE module_ = nullptr;
    std::string load_error_;
    PluginExports exports_;
    PluginExports by_ordinal_;
    HWND window_ = nullptr;
    bool armed_ = false;
    HWND dialog_ = nullptr;
    size_t next_step_ = 0;
    int idle_ticks_ = 0;
    int focus_ticks_ = 0;
    HHOOK cbt_hook_ = nullptr;
    std::map<UINT, const void*> handed_;  // get message -> pointer handed
};

}  // namespace test_host
