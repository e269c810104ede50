// The stand-in modeller's side of the module contract: loading a plug-in DLL
// by path and checking its exports, a hidden window that answers the seven
// host messages from the mesh it holds, the module's real parameters dialog
// (left to the person at the desk, or answered from the command line through
// its controls), and the module's message boxes, whose texts are recorded.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host_messages.h"
#include "import_patch.h"
#include "mesh_records.h"
#include "plugin_exports_table.h"

namespace standin {

// Host messages (kQueryState ... kSetLinks), MessageName and PatchImport, and
// the values the messages carry.
using namespace plugin_host;
constexpr WPARAM kQueryEditMode = QUERY_EDIT_MODE;
constexpr int32_t kEditModePoints = EDIT_MODE_POINTS;
constexpr int32_t kPluginKindMeshEdit = PLUGIN_KIND_MESH_EDIT;

/// A loaded plug-in: its module and entry points, and what the stand-in
/// learnt of it.
struct Plugin : PluginExportsTable {
    HMODULE Module = nullptr;
    int32_t Kind = 0;
    bool BoxesPatched = false;  // the module's import of MessageBoxA goes through the stand-in
};

/// Loads the DLL, resolves the six entry points by name and checks the kind
/// GetType reports. On failure the module is unloaded again and error says
/// why (cannot be loaded; which exports are missing; the wrong kind).
bool LoadPlugin(const std::wstring& path, Plugin* plugin, std::string* error);
void UnloadPlugin(Plugin* plugin);

/// How the parameters dialog is answered.
struct DialogAnswer {
    bool Scripted = false;        // false: the dialog waits for the person at the desk
    bool Cancel = false;          // click Cancel instead of OK
    bool SetDistance = false;
    std::string DistanceText;     // typed into the distance box (ANSI)
    int MiddlePoint = -1;         // 0 or 1: the check box is clicked until it shows this; -1 leave it
};

struct RunOptions {
    int32_t Mode = kEditModePoints;  // the editing mode reported to the mode query
    DialogAnswer Dialog;
    bool DismissBoxes = false;       // close each message box at once instead of waiting for a click
};

struct BoxShown {
    std::string Text;     // UTF-8 (the module's bytes read as Windows-1251)
    std::string Caption;  // UTF-8; empty for a null caption
    bool NullCaption = false;
    UINT Flags = 0;
};

struct RunReport {
    int32_t Result = 0;                 // what ExecFunction returned
    std::vector<UINT> Requests;         // every host message, in order
    int DialogsSeen = 0;
    std::string DialogShownText;        // the distance box as the dialog opened (scripted runs)
    int DialogShownCheck = -1;
    bool DialogAnswered = false;
    std::vector<BoxShown> Boxes;
    bool HandedBack[3] = {false, false, false};  // vertices, faces, bound records
    double MergeSeconds = -1;           // last get reply to first set request; -1 when there was none
    std::vector<std::string> Problems;  // protocol faults of the module
};

/// The modeller: owns the mesh as the three record arrays and a hidden window
/// that answers the module. One instance at a time.
class Modeller {
public:
    Modeller(const Plugin& plugin, int32_t language);
    ~Modeller();
    Modeller(const Modeller&) = delete;
    Modeller& operator=(const Modeller&) = delete;

    bool Ready() const { return window_ != nullptr; }

    std::vector<VertexRecord> Vertices;
    std::vector<FaceRecord> Faces;
    std::vector<LinkRecord> Links;

    /// ExecFunction(0) with the dialog and boxes handled as options say.
    RunReport Run(const RunOptions& options);

    // Used by the window procedure, the driver timer and the box replacement.
    LRESULT OnHostMessage(UINT message, WPARAM wparam, LPARAM lparam);
    void OnTick();
    int OnMessageBox(HWND owner, const char* text, const char* caption, UINT flags);

private:
    template <typename Record>
    LRESULT HandOver(UINT message, const std::vector<Record>& records);
    template <typename Record>
    LRESULT TakeBack(UINT message, int slot, std::vector<Record>* records, WPARAM wparam, LPARAM lparam,
                     bool count_may_shrink);
    void CheckIndices();

    const Plugin& plugin_;
    HWND window_ = nullptr;
    int32_t mode_ = kEditModePoints;
    const RunOptions* options_ = nullptr;
    RunReport* report_ = nullptr;
    const void* handed_[3] = {nullptr, nullptr, nullptr};
    LARGE_INTEGER last_get_{};
    LARGE_INTEGER first_set_{};
    bool set_seen_ = false;
    HWND dialog_ = nullptr;
    int ticks_since_answer_ = 0;
};

}  // namespace standin
