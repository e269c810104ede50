// The modeller's side of the module contract, shared by every program that plays the
// modeller: a window that answers the seven host requests from a mesh on the process heap.
//
// A ModellerSide owns a hidden message-only window, hands the module heap
// copies of its mesh's arrays, takes the merged arrays back into the mesh,
// records every request, and can be told to refuse a request, skip a reply
// or hand bad data. Programs derive from it to observe or replace what is
// handed and taken, and to drive the dialog on the timer ticks of Exec.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "host_messages.h"
#include "plugin_exports_table.h"
#include "record_bytes.h"

namespace modeller_side {

/// How the host answers one request.
enum class Answer {
    Reply,      // do what the modeller must (ReturnData for the four queries), result 1
    Refuse,     // result 0, no ReturnData
    SkipReply,  // result 1 but no ReturnData (get requests and the mode query)
};

/// What the host does for one request, bad data included.
struct RequestBehaviour {
    Answer How = Answer::Reply;
    bool NullArray = false;                // get: hand a null pointer instead of an array
    std::optional<int32_t> CountOverride;  // get: report this count instead of the true one
    UINT SameArrayAs = 0;                  // get: hand the array already handed for that get again
};

struct MessageRecord {
    UINT Message;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
};

/// One modeller window. One instance at a time answers requests: the latest
/// constructed, until it is destroyed.
class ModellerSide {
public:
    ModellerSide();
    virtual ~ModellerSide();
    ModellerSide(const ModellerSide&) = delete;
    ModellerSide& operator=(const ModellerSide&) = delete;

    /// The module's entry points; set before Attach or Exec.
    void Connect(const PluginExportsTable& exports) { exports_ = exports; }
    const PluginExportsTable& Exports() const { return exports_; }
    HWND Window() const { return window_; }

    /// Creates the modeller's window (message-only, of the given class and
    /// title); null on failure. Each program names its own class.
    HWND OpenWindow(const char* window_class, const char* title);

    /// What the modeller does once the module is loaded: ReturnLabel(language),
    /// then InitWindow with this window. Returns what InitWindow returned.
    int32_t Attach(int32_t language);

    /// ExecFunction(0), with OnTick called every tick_ms meanwhile.
    int32_t Exec(UINT tick_ms = 10);

    // --- What the host answers --------------------------------------------
    RecordMesh Mesh;  // handed by the get requests, replaced by the set requests
    int32_t ModeValue = EDIT_MODE_POINTS;
    int32_t ModeCount = 0;
    bool NullModePointer = false;
    bool ModeReplyTwice = false;  // first ReturnData(pointer to 0, 9), then the true pair
    std::map<UINT, RequestBehaviour> Behaviour;

    // --- What the latest Exec recorded ------------------------------------
    std::vector<MessageRecord> Messages;
    std::vector<UINT> MessageSequence() const;
    /// The array handed for a get request (null when none was).
    const void* HandedArray(UINT get) const;
    bool AnySetRequest() const { return set_seen_; }
    /// Seconds from the last get reply to the first set request; -1 without a set request.
    double MergeSeconds() const;

    // Used by the window procedure and the timer.
    LRESULT OnRequest(UINT message, WPARAM wparam, LPARAM lparam);
    void Tick() { OnTick(); }

protected:
    /// Puts the array of a get request on the process heap for the module to
    /// own; the default copies the mesh's array. False: none could be made
    /// (the request is then refused).
    virtual bool HandOver(UINT get, void** array, int32_t* count);
    /// Called for every set request before it is answered.
    virtual void OnSetRequest(UINT /*set*/, const void* /*array*/, int32_t /*count*/) {}
    /// Takes a set request that is not refused; the default copies the records
    /// into the mesh. Returns the request's result.
    virtual LRESULT TakeBack(UINT set, const void* array, int32_t count);
    /// Called before ExecFunction starts.
    virtual void OnExecStart() {}
    /// Called on every timer tick during Exec.
    virtual void OnTick() {}

    /// Copies count records at array into the mesh's array of the set request.
    void StoreInMesh(UINT set, const void* array, int32_t count);

private:
    LRESULT AnswerModeQuery(WPARAM wparam);
    LRESULT AnswerGet(UINT message);

    PluginExportsTable exports_;
    HWND window_ = nullptr;
    ModellerSide* previous_ = nullptr;
    std::map<UINT, const void*> handed_;
    LARGE_INTEGER last_get_{};
    LARGE_INTEGER first_set_{};
    bool set_seen_ = false;
};

}  // namespace modeller_side
