// Redirecting a loaded module's imports, so that a host sees (and can answer)
// the module's calls of system functions.
#pragma once

#include <windows.h>

namespace plugin_host {

/// Replaces every entry for function (imported by name) from dll in the
/// import address table of module with replacement; dll is matched without
/// regard to case. Returns how many entries were replaced.
int PatchImport(HMODULE module, const char* dll, const char* function, const void* replacement);

}  // namespace plugin_host
