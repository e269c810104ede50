// The one translation unit of the mesh formats module that compiles
// tinyobjloader's implementation. A program linking this library must not
// compile it a second time.
#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>

#include <cstring>

#include "obj_numbers.h"

bool ReadsBackThroughTinyobj(const char* begin, const char* end, float value) {
    double read = 0;
    if (!tinyobj::tryParseDouble(begin, end, &read)) {
        return false;
    }
    const auto as_float = static_cast<float>(read);
    return std::memcmp(&as_float, &value, sizeof value) == 0;
}
