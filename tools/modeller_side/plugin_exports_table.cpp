/*
 * Looks up a module's six entry points by name or by ordinal and casts them into a
 * PluginExportsTable. Both ways collect the addresses in ordinal order and leave the typed casts
 * to Fill.
 */
#include "plugin_exports_table.h"

namespace modeller_side {

namespace {

// Position k holds ordinal k + 1, and Fill reads the same positions, so the order must not change.
const char* const kExportNames[6] = {"GetType", "ReturnLabel", "InitWindow", "ExecFunction", "GetInfo", "ReturnData"};

// Fills table from the six addresses, in ordinal order.
void Fill(const FARPROC (&addresses)[6], PluginExportsTable* table) {
    auto as = [](FARPROC address) { return reinterpret_cast<void*>(address); };
    table->GetType = reinterpret_cast<GetTypeEntry>(as(addresses[0]));
    table->ReturnLabel = reinterpret_cast<TextEntry>(as(addresses[1]));
    table->InitWindow = reinterpret_cast<InitWindowEntry>(as(addresses[2]));
    table->ExecFunction = reinterpret_cast<ExecFunctionEntry>(as(addresses[3]));
    table->GetInfo = reinterpret_cast<TextEntry>(as(addresses[4]));
    table->ReturnData = reinterpret_cast<ReturnDataEntry>(as(addresses[5]));
}

}  // namespace

std::string ResolveExportsByName(HMODULE module, PluginExportsTable* table) {
    FARPROC addresses[6];
    std::string missing;
    for (int k = 0; k < 6; ++k) {
        addresses[k] = GetProcAddress(module, kExportNames[k]);
        if (addresses[k] == nullptr) {
            // If only GetInfo and ReturnData are absent, the result is "GetInfo, ReturnData".
            missing += missing.empty() ? "" : ", ";
            missing += kExportNames[k];
        }
    }
    Fill(addresses, table);
    return missing;
}

void ResolveExportsByOrdinal(HMODULE module, PluginExportsTable* table) {
    FARPROC addresses[6];
    for (int k = 0; k < 6; ++k) {
        // GetProcAddress takes a value with a zero high word as an ordinal, not as a pointer to a
        // name.
        addresses[k] = GetProcAddress(module, MAKEINTRESOURCEA(k + 1));
    }
    Fill(addresses, table);
}

}  // namespace modeller_side
