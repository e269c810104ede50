// The stand-in modeller's side of the module contract, on the shared modeller
// side (tools/modeller_side): loading a plug-in DLL by path and checking its
// exports, the mesh it hands over and takes back with the checks a careful
// modeller makes, the module's real parameters dialog (left to the person at
// the desk, or answered from the command line through its controls), and the
// module's message boxes, whose texts are recorded.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "import_patch.h"
#include "modeller_side.h"
#include "plugin_exports_table.h"

namespace standin {

/// A loaded plug-in: its module and entry points, and what the stand-in
/// learnt of it.
struct Plugin : modeller_side::PluginExportsTable {
    HMODULE Module = nullptr;
    int32_t Kind = 0;
    bool BoxesPatched = false;  // the module's import of MessageBoxA goes through the stand-in
};

/// Loads the DLL, resolves the six entry points by name and checks the kind
/// GetType reports. On failure the module is unloaded again and error says
/// why (cannot be loaded; which exports are missing; the wrong kind).
bool LoadPlugin(const std::wstring& path, Plugin* plugin, std::string* error);
void UnloadPlugin(Plugin* plugin);

/// The module's texts are 8-bit: ASCII, or Windows-1251 for Russian. Empty
/// for a null text.
std::wstring FromCp1251(const char* text);

struct RunOptions {
    int32_t Mode = EDIT_MODE_POINTS;  // the editing mode reported to the mode query
    bool ScriptedDialog = false;      // false: the dialog waits for the person at the desk
    modeller_side::DialogAnswer Dialog;
    bool DismissBoxes = false;        // close each message box at once instead of waiting for a click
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
    bool AnsweredByHand = false;        // OK pressed in a dialog left to the person at the desk
    std::string AnsweredText;           // then: the distance box and the check box at that moment
    int AnsweredCheck = -1;
    std::vector<BoxShown> Boxes;
    bool HandedBack[3] = {false, false, false};  // vertices, faces, bound records
    double MergeSeconds = -1;           // last get reply to first set request; -1 when there was none
    std::vector<std::string> Problems;  // protocol faults of the module
};

/// The modeller: holds the mesh (Mesh) and answers the module. One instance
/// at a time.
class Modeller : public modeller_side::ModellerSide, public modeller_side::ImportObserver {
public:
    Modeller(const Plugin& plugin, int32_t language);
    ~Modeller() override;

    bool Ready() const { return Window() != nullptr; }

    /// ExecFunction(0) with the dialog and boxes handled as options say.
    RunReport Run(const RunOptions& options);

    int OnMessageBox(HWND owner, const char* text, const char* caption, UINT flags) override;

protected:
    bool HandOver(UINT get, void** array, int32_t* count) override;
    LRESULT TakeBack(UINT set, const void* array, int32_t count) override;
    void OnTick() override;

private:
    void CheckIndices();

    const Plugin& plugin_;
    const RunOptions* options_ = nullptr;
    RunReport* report_ = nullptr;
    HWND dialog_ = nullptr;
    int ticks_since_answer_ = 0;
};

}  // namespace standin
