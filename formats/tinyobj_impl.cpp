// The one translation unit of the mesh formats module that compiles
// tinyobjloader's implementation. A program linking this library must not
// compile it a second time.
#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>
