// The six entry points of a plug-in module, as the modeller calls them, and
// their resolution in a loaded module.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace modeller_side {

using GetTypeEntry = int32_t (*)();
using TextEntry = const char*(WINAPI*)(int32_t);
using InitWindowEntry = int32_t(WINAPI*)(HWND);
using ReturnDataEntry = int32_t(WINAPI*)(void*, int32_t);
using ExecFunctionEntry = int32_t(WINAPI*)(int32_t);

/// The entry points, in the order of their ordinals (1 to 6); null where the
/// module does not export one.
struct PluginExportsTable {
    GetTypeEntry GetType = nullptr;
    TextEntry ReturnLabel = nullptr;
    InitWindowEntry InitWindow = nullptr;
    ExecFunctionEntry ExecFunction = nullptr;
    TextEntry GetInfo = nullptr;
    ReturnDataEntry ReturnData = nullptr;
};

/// Resolves the six entry points of module by name into table. Returns the
/// names that are not exported, in ordinal order and separated by ", "; empty
/// when all six are there.
std::string ResolveExportsByName(HMODULE module, PluginExportsTable* table);

/// Resolves the six entry points of module by ordinal (GetType 1 to
/// ReturnData 6) into table; missing ones are left null.
void ResolveExportsByOrdinal(HMODULE module, PluginExportsTable* table);

}  // namespace modeller_side
