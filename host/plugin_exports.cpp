/*
 * Links the modeller to the merge command through plain exported functions over a few globals.
 * InitWindow has to run before ExecFunction, because the command's requests go to the window it
 * stores. While the command runs, the modeller answers each request through ReturnData, which only
 * records the answer for the command to pick up.
 */
#include "plugin_exports.h"

#include "cp1251_text.h"
#include "host_protocol.h"
#include "merge_command.h"

HINSTANCE g_ModuleInstance = nullptr;
HWND g_HostWindow = nullptr;
HostReply g_HostReply = {nullptr, 0};
bool g_ReplyArrived = false;
int32_t g_UiLanguage = 0;

namespace {

// The module's mark in its read-only data; no routine reads it.
__attribute__((used)) const char kModuleSignature[] = "Tarvosk Plugin";

const char kLabelEnglish[] = "Connect near points";
// Converted at compile time into static storage, so the pointer ReturnLabel hands out stays valid
// after the call.
constexpr auto kLabelRussian = ToCp1251("Соединить ближайшие");
static_assert(kLabelRussian.Valid, "label must be Windows-1251 text");

const char kDescriptionEnglish[] =
    "Near points connection.\n"
    "Autor : Vornel\n"
    "KELDRITH";
constexpr auto kDescriptionRussian = ToCp1251(
    "Соединение ближайших точек. Выделите группу точек, которые необходимо попарно соединить, "
    "укажите максимальное расстояние между соединяемыми точками (число от 0 (реально 0.1) до 500) "
    "и надо ли усреднять значение соединиемых точек.\n"
    "Автор: Vornel\n"
    "KELDRITH");
static_assert(kDescriptionRussian.Valid, "description must be Windows-1251 text");

}  // namespace

extern "C" {

int32_t GetType() noexcept { return PLUGIN_KIND_MESH_EDIT; }

const char* WINAPI GetInfo(int32_t language) noexcept {
    return language != 0 ? kDescriptionEnglish : kDescriptionRussian.c_str();
}

const char* WINAPI ReturnLabel(int32_t language) noexcept {
    g_UiLanguage = language;
    return language != 0 ? kLabelEnglish : kLabelRussian.c_str();
}

int32_t WINAPI InitWindow(HWND window) noexcept {
    g_HostWindow = window;
    return 1;
}

int32_t WINAPI ReturnData(void* pointer, int32_t count) noexcept {
    // The previous pair is overwritten, not released, so the command must take over an array
    // before its next request.
    g_HostReply.ReplyPointer = pointer;
    g_HostReply.ReplyCount = count;
    // A separate flag lets a null pointer with count 0 still count as an answer.
    g_ReplyArrived = true;
    return 1;
}

int32_t WINAPI ExecFunction(int32_t /*ignored*/) noexcept { return RunMergeCommand(); }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD /*reason*/, LPVOID /*reserved*/) noexcept {
    // Every notification passes the same handle, so storing it again changes nothing.
    g_ModuleInstance = instance;
    return TRUE;
}

}  // extern "C"
