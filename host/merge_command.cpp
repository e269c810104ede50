#include "merge_command.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "cp1251_text.h"
#include "host_protocol.h"
#include "merge_settings.h"
#include "mesh_records.h"
#include "near_point_merge.h"
#include "parameters_dialog.h"
#include "plugin_exports.h"
#include "resource.h"

namespace {

const char kPluginCaption[] = "Plugin";
const char kFailureText[] = "error executing dll function";
const char kWrongModeEnglish[] = "Translate program in mode of spots and select some points!";
constexpr auto kWrongModeRussian =
    ToCp1251("Переведите программу в режим точек и выделите необходимые для соединения точки!");
static_assert(kWrongModeRussian.Valid, "wrong-mode text must be Windows-1251 text");
const char kResultFormat[] = "Result: %i points deleted";
constexpr int kResultTextSize = 200;

// Everything one run owns. Host arrays become owned as soon as a successful
// get reply names them, whatever their count says.
struct RunStorage {
    VertexRecord* Vertices = nullptr;
    int32_t VertexCount = 0;
    FaceRecord* Faces = nullptr;
    int32_t FaceCount = 0;
    LinkRecord* Links = nullptr;
    int32_t LinkCount = 0;
    int32_t* NewIndex = nullptr;
    int32_t* Removed = nullptr;
};

void ReleaseBlock(void* block) {
    if (block != nullptr) {
        HeapFree(GetProcessHeap(), 0, block);
    }
}

// Releases every block the run owns, each once: a modeller that names the same
// block twice still has it released only once.
void ReleaseStorage(RunStorage& storage) {
    void* const vertices = storage.Vertices;
    void* const faces = storage.Faces;
    void* const links = storage.Links;
    ReleaseBlock(vertices);
    if (faces != vertices) {
        ReleaseBlock(faces);
    }
    if (links != vertices && links != faces) {
        ReleaseBlock(links);
    }
    ReleaseBlock(storage.NewIndex);
    ReleaseBlock(storage.Removed);
    storage = RunStorage{};
}

int32_t Fail(RunStorage& storage) {
    ReleaseStorage(storage);
    MessageBoxA(nullptr, kFailureText, nullptr, MB_OK);
    return 0;
}

// Sends a request that the modeller answers through ReturnData. The reply slot
// is cleared first, so a reply can never be read from an earlier request; a
// nonzero result without a reply counts as a refusal.
bool RequestReply(UINT message, WPARAM wparam) {
    g_HostReply.ReplyPointer = nullptr;
    g_HostReply.ReplyCount = 0;
    g_ReplyArrived = false;
    const LRESULT result = SendMessageA(g_HostWindow, message, wparam, 0);
    return result != 0 && g_ReplyArrived;
}

bool HandBack(UINT message, const void* array, int32_t count) {
    return SendMessageA(g_HostWindow, message, reinterpret_cast<WPARAM>(array), static_cast<LPARAM>(count)) != 0;
}

// Takes the array of the latest reply into the run's storage; false when its
// pointer and count do not describe an array.
template <typename Record>
bool TakeArray(Record*& array, int32_t& count) {
    array = static_cast<Record*>(g_HostReply.ReplyPointer);
    count = g_HostReply.ReplyCount;
    return count >= 0 && (count == 0 || array != nullptr);
}

bool IsVertexIndex(int32_t index, int32_t vertex_count) { return index >= 0 && index < vertex_count; }

// One pass over the faces and the bound records: every corner and every bound
// vertex must name a vertex of this run, and no two arrays may be one block.
bool MeshIsConsistent(const RunStorage& storage) {
    const void* const vertices = storage.Vertices;
    const void* const faces = storage.Faces;
    const void* const links = storage.Links;
    if (faces == vertices || (links != nullptr && (links == vertices || links == faces))) {
        return false;
    }
    const int32_t n = storage.VertexCount;
    for (int32_t k = 0; k < storage.FaceCount; ++k) {
        const FaceRecord& face = storage.Faces[k];
        if (!IsVertexIndex(face.V0, n) || !IsVertexIndex(face.V1, n) || !IsVertexIndex(face.V2, n)) {
            return false;
        }
    }
    for (int32_t k = 0; k < storage.LinkCount; ++k) {
        if (!IsVertexIndex(storage.Links[k].Vertex, n)) {
            return false;
        }
    }
    return true;
}

bool AllocateWorkArrays(RunStorage& storage) {
    const size_t n = static_cast<size_t>(storage.VertexCount);
    if (n > SIZE_MAX / sizeof(int32_t)) {
        return false;
    }
    storage.NewIndex = static_cast<int32_t*>(HeapAlloc(GetProcessHeap(), 0, n * sizeof(int32_t)));
    if (storage.NewIndex == nullptr) {
        return false;
    }
    storage.Removed = static_cast<int32_t*>(HeapAlloc(GetProcessHeap(), 0, n * sizeof(int32_t)));
    return storage.Removed != nullptr;
}

}  // namespace

int32_t RunMergeCommand() noexcept {
    RunStorage storage;

    if (!RequestReply(HM_QUERY_STATE, QUERY_EDIT_MODE)) {
        return Fail(storage);
    }
    const int32_t* const mode = static_cast<const int32_t*>(g_HostReply.ReplyPointer);
    if (mode == nullptr) {
        return Fail(storage);
    }
    if (*mode != EDIT_MODE_POINTS) {
        MessageBoxA(nullptr, g_UiLanguage != 0 ? kWrongModeEnglish : kWrongModeRussian.c_str(), kPluginCaption,
                    MB_ICONERROR);
        return 0;
    }

    const INT_PTR confirmed = DialogBoxParamA(g_ModuleInstance, MAKEINTRESOURCEA(IDD_PLUGIN_PARAMETERS), nullptr,
                                              ParametersDialogProc, 0);
    if (confirmed == 0) {
        return 1;
    }

    if (!RequestReply(HM_GET_VERTICES, 0) || !TakeArray(storage.Vertices, storage.VertexCount)) {
        return Fail(storage);
    }
    if (storage.VertexCount == 0) {
        ReleaseStorage(storage);
        return 1;
    }
    if (!RequestReply(HM_GET_FACES, 0) || !TakeArray(storage.Faces, storage.FaceCount)) {
        return Fail(storage);
    }
    if (storage.FaceCount == 0) {
        ReleaseStorage(storage);
        return 1;
    }
    if (!RequestReply(HM_GET_LINKS, 0) || !TakeArray(storage.Links, storage.LinkCount)) {
        return Fail(storage);
    }
    if (!MeshIsConsistent(storage) || !AllocateWorkArrays(storage)) {
        return Fail(storage);
    }

    MergeResult result = {};
    const MeshArrays mesh = {storage.Vertices, storage.VertexCount, storage.Faces, storage.FaceCount,
                             storage.Links,    storage.LinkCount};
    if (!MergeNearPoints(mesh, g_MergeSettings, storage.NewIndex, storage.Removed, &result)) {
        return Fail(storage);
    }

    if (!HandBack(HM_SET_VERTICES, storage.Vertices, result.VertexCount) ||
        !HandBack(HM_SET_FACES, storage.Faces, storage.FaceCount) ||
        !HandBack(HM_SET_LINKS, storage.Links, result.LinkCount)) {
        return Fail(storage);
    }
    ReleaseStorage(storage);

    if (result.RemovedCount > 0) {
        char text[kResultTextSize];
        wsprintfA(text, kResultFormat, result.RemovedCount);
        MessageBoxA(nullptr, text, kPluginCaption, MB_ICONINFORMATION);
    }
    return 1;
}
