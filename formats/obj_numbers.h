// How OBJ coordinates are printed: tinyobjloader, which reads them, does not
// round as exactly as a printf-style reader, so the shortest text is used
// only when it reads back to the same float through tinyobjloader itself.
#pragma once

#include <string>

/// Whether tinyobjloader reads [begin, end) as exactly value.
bool ReadsBackThroughTinyobj(const char* begin, const char* end, float value);

/// Appends value as its shortest text if that reads back through
/// tinyobjloader, else with 9 significant digits (always far enough from the
/// rounding boundaries).
void AppendObjNumber(std::string* out, float value);
