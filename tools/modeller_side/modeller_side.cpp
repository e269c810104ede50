/*
 * Plays the modeller for a plug-in module. ModellerWindowProc passes the host requests to
 * whichever side g_side names, and OnRequest sorts them into mode queries, gets and sets. A get
 * sends a heap copy of a Mesh array through ReturnData, and a set copies the module's records back
 * into Mesh. Exec wraps one ExecFunction call, clearing the record of requests first and running a
 * timer meanwhile. Connect and OpenWindow come before Attach, which passes the window to the
 * module.
 */
#include "modeller_side.h"

#include <cstring>

namespace modeller_side {

namespace {

ModellerSide* g_side = nullptr;  // the one side that answers requests

// The window handle plays no part in choosing the side: a request sent to an older side's window
// is answered by the latest one.
LRESULT CALLBACK ModellerWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (g_side != nullptr && message >= HM_QUERY_STATE && message <= HM_SET_LINKS) {
        return g_side->OnRequest(message, wparam, lparam);
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

// A timer without a window is run by the message loop, so ticks arrive only while the module
// dispatches messages inside ExecFunction.
void CALLBACK TickProc(HWND, UINT, UINT_PTR, DWORD) {
    if (g_side != nullptr) {
        g_side->Tick();
    }
}

// The order vertices, faces, links has to match in MeshCount, MeshData and StoreInMesh, since
// ArrayIndex picks from all three.
int32_t MeshCount(const RecordMesh& mesh, UINT message) {
    const size_t counts[3] = {mesh.Vertices.size(), mesh.Faces.size(), mesh.Links.size()};
    return static_cast<int32_t>(counts[ArrayIndex(message)]);
}

const void* MeshData(const RecordMesh& mesh, UINT message) {
    const void* data[3] = {mesh.Vertices.data(), mesh.Faces.data(), mesh.Links.data()};
    return data[ArrayIndex(message)];
}

// A null array or a count of zero or less empties the records. Otherwise they are replaced whole:
// 3 records assigned over 8 leave 3.
template <typename Record>
void Assign(std::vector<Record>* records, const void* array, int32_t count) {
    const auto* first = static_cast<const Record*>(array);
    if (count <= 0 || first == nullptr) {
        records->clear();
    } else {
        records->assign(first, first + count);
    }
}

}  // namespace

ModellerSide::ModellerSide() {
    previous_ = g_side;
    g_side = this;
}

HWND ModellerSide::OpenWindow(const char* window_class, const char* title) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ModellerWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = window_class;
    RegisterClassA(&wc);  // already registered by an earlier instance: harmless
    window_ = CreateWindowExA(0, window_class, title, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleA(nullptr),
                              nullptr);
    return window_;
}

ModellerSide::~ModellerSide() {
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
    // Only the current side hands the role back; an older side destroyed first leaves the newer
    // one answering.
    if (g_side == this) {
        g_side = previous_;
    }
}

int32_t ModellerSide::Attach(int32_t language) {
    exports_.ReturnLabel(language);
    return exports_.InitWindow(window_);
}

int32_t ModellerSide::Exec(UINT tick_ms) {
    // Mesh is not reset here, so a second Exec starts from what the first one merged.
    Messages.clear();
    handed_.clear();
    set_seen_ = false;
    OnExecStart();
    // With no window the system picks the timer's id, and KillTimer needs the returned value.
    const UINT_PTR timer = SetTimer(nullptr, 0, tick_ms, TickProc);
    const int32_t result = exports_.ExecFunction(0);
    KillTimer(nullptr, timer);
    // Drop ticks that were queued but not dispatched.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) {
    }
    return result;
}

std::vector<UINT> ModellerSide::MessageSequence() const {
    std::vector<UINT> sequence;
    for (const MessageRecord& m : Messages) {
        sequence.push_back(m.Message);
    }
    return sequence;
}

// Null also comes back when a null array was what the get handed over.
const void* ModellerSide::HandedArray(UINT get) const {
    const auto found = handed_.find(get);
    return found != handed_.end() ? found->second : nullptr;
}

double ModellerSide::MergeSeconds() const {
    if (!set_seen_) {
        return -1;
    }
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    // Ticks over ticks per second: 25,000 ticks at 10,000,000 per second give 0.0025.
    return double(first_set_.QuadPart - last_get_.QuadPart) / double(frequency.QuadPart);
}

LRESULT ModellerSide::OnRequest(UINT message, WPARAM wparam, LPARAM lparam) {
    LRESULT result = 0;
    if (message == HM_QUERY_STATE) {
        result = AnswerModeQuery(wparam);
    } else if (IsGetRequest(message)) {
        result = AnswerGet(message);
    } else {
        // The clock is read before OnSetRequest and TakeBack, so their work does not count as
        // merge time.
        if (!set_seen_) {
            QueryPerformanceCounter(&first_set_);
            set_seen_ = true;
        }
        const void* array = reinterpret_cast<const void*>(wparam);
        const auto count = static_cast<int32_t>(lparam);
        OnSetRequest(message, array, count);
        // A request without an entry in Behaviour gets a default one here, which replies. For a
        // set, SkipReply acts like Reply.
        result = Behaviour[message].How == Answer::Refuse ? 0 : TakeBack(message, array, count);
    }
    // Added once the result is known, so a request sent from within ReturnData would be listed
    // before the one it interrupts.
    Messages.push_back(MessageRecord{message, wparam, lparam, result});
    return result;
}

LRESULT ModellerSide::AnswerModeQuery(WPARAM wparam) {
    const RequestBehaviour& how = Behaviour[HM_QUERY_STATE];
    if (wparam != QUERY_EDIT_MODE || how.How == Answer::Refuse) {
        return 0;  // the modeller knows no other state
    }
    if (how.How == Answer::Reply) {
        if (ModeReplyTwice) {
            static int32_t wrong_mode = 0;
            exports_.ReturnData(&wrong_mode, 9);
        }
        exports_.ReturnData(NullModePointer ? nullptr : &ModeValue, ModeCount);
    }
    return 1;
}

// SameArrayAs wins over NullArray, and CountOverride changes only the number reported: 8 vertices
// with an override of 5 still hand over an array of 8.
LRESULT ModellerSide::AnswerGet(UINT message) {
    const RequestBehaviour& how = Behaviour[message];
    if (how.How != Answer::Reply) {
        return how.How == Answer::Refuse ? 0 : 1;
    }
    void* array = nullptr;
    int32_t count = MeshCount(Mesh, message);
    if (how.SameArrayAs != 0) {
        array = const_cast<void*>(HandedArray(how.SameArrayAs));
    } else if (!how.NullArray && !HandOver(message, &array, &count)) {
        return 0;
    }
    // A null is recorded too, replacing an earlier array for the same request.
    handed_[message] = array;
    exports_.ReturnData(array, how.CountOverride ? *how.CountOverride : count);
    // Read after ReturnData returns, so the module's handling of the reply is left out of
    // MergeSeconds.
    QueryPerformanceCounter(&last_get_);
    return 1;
}

bool ModellerSide::HandOver(UINT get, void** array, int32_t* count) {
    // The module owns the array from now on and releases it with HeapFree on
    // the process heap.
    *count = MeshCount(Mesh, get);
    const size_t bytes = static_cast<size_t>(*count) * RecordSize(get);
    *array = HeapAlloc(GetProcessHeap(), 0, bytes != 0 ? bytes : 1);
    if (*array == nullptr) {
        return false;
    }
    // An empty vector may give a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (bytes != 0) {
        std::memcpy(*array, MeshData(Mesh, get), bytes);
    }
    return true;
}

// The array is only read: it is neither kept nor freed here.
LRESULT ModellerSide::TakeBack(UINT set, const void* array, int32_t count) {
    StoreInMesh(set, array, count);
    return 1;
}

void ModellerSide::StoreInMesh(UINT set, const void* array, int32_t count) {
    switch (ArrayIndex(set)) {
        case 0: Assign(&Mesh.Vertices, array, count); break;
        case 1: Assign(&Mesh.Faces, array, count); break;
        default: Assign(&Mesh.Links, array, count); break;
    }
}

}  // namespace modeller_side
