// Whether this process can show windows at all. Under Wine without an X
// display, window creation fails (or waits on a driver that never comes), so
// the stand-in asks before it lets the plug-in open its dialog.
#pragma once

#include <string>

namespace standin {

/// True when a top-level window can be created on this desktop. Otherwise
/// false, with why saying what is missing.
bool DisplayUsable(std::string* why);

}  // namespace standin
