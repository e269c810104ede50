// The entry points of the mesh formats module: choosing the format by name or
// content and handing over to its reader or writer.
#include "mesh_formats.h"

#include <cstring>

#include "format_support.h"
#include "obj_format.h"
#include "ply_format.h"
#include "stl_format.h"

// Takes the text after the last dot, lower-cases it and compares it with the three known
// extensions, so "part.v2.STL" gives Stl.
MeshFamily MeshFamilyFromName(const char* name) {
    if (name == nullptr) {
        return MeshFamily::Unknown;
    }
    const char* dot = std::strrchr(name, '.');
    // A separator after the last dot means that the dot belongs to a directory: for "a.b/mesh" the
    // tail is ".b/mesh", and the name has no extension.
    if (dot == nullptr || std::strpbrk(dot, "/\\") != nullptr) {
        return MeshFamily::Unknown;
    }
    char ext[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < 4; ++i) {
        const char c = dot[1 + i];
        if (c == '\0') {
            break;
        }
        // A fourth character rules out every known extension, so ".stlx" is Unknown rather than
        // cut to "stl". Since ext[3] is never written, it stays the terminator that strcmp needs.
        if (i == 3) {
            return MeshFamily::Unknown;
        }
        ext[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    if (std::strcmp(ext, "stl") == 0) {
        return MeshFamily::Stl;
    }
    if (std::strcmp(ext, "obj") == 0) {
        return MeshFamily::Obj;
    }
    if (std::strcmp(ext, "ply") == 0) {
        return MeshFamily::Ply;
    }
    return MeshFamily::Unknown;
}

MeshFamily MeshFamilyOf(MeshFormat format) {
    switch (format) {
        case MeshFormat::StlBinary:
        case MeshFormat::StlAscii: return MeshFamily::Stl;
        case MeshFormat::Obj: return MeshFamily::Obj;
        case MeshFormat::PlyAscii:
        case MeshFormat::PlyBinaryLittleEndian:
        case MeshFormat::PlyBinaryBigEndian: return MeshFamily::Ply;
        case MeshFormat::Unknown: break;
    }
    return MeshFamily::Unknown;
}

namespace {

// The family of unnamed bytes: PLY and ASCII STL by their first word, text as
// OBJ, anything else as binary STL.
MeshFamily GuessFamily(const char* text, size_t size) {
    size_t at = ByteOrderMark(text, size);
    // The line end is part of the test, so text that merely begins with "ply", such as "plywood",
    // is not taken for PLY. The length check covers the read of text[at + 3].
    if (size - at >= 4 && std::memcmp(text + at, "ply", 3) == 0 && (text[at + 3] == '\n' || text[at + 3] == '\r')) {
        return MeshFamily::Ply;
    }
    while (at < size && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) {
        ++at;
    }
    static const char kSolid[] = "solid";
    bool solid = size - at >= 5;
    for (size_t i = 0; solid && i < 5; ++i) {
        // Setting bit 0x20 folds ASCII capitals to lower case: 'S' (0x53) becomes 's' (0x73).
        solid = (text[at + i] | 0x20) == kSolid[i];
    }
    // A zero byte anywhere marks the data as binary. Empty input has neither sign and falls
    // through to OBJ.
    if (solid || std::memchr(text, 0, size) != nullptr) {
        return MeshFamily::Stl;
    }
    return MeshFamily::Obj;
}

}  // namespace

bool ReadMesh(const void* data, size_t size, MeshFamily family, const char* name, MeshFile* mesh, std::string* error,
              const MeshProgress* progress) {
    if (data == nullptr && size > 0) {
        *error = FileMessage(name, "no data");
        return false;
    }
    // Null data with size 0 is accepted as an empty file; this gives the memory functions and
    // parsers a valid pointer.
    static const char kEmpty[1] = {0};
    const void* bytes = data != nullptr ? data : kEmpty;
    if (family == MeshFamily::Unknown) {
        family = GuessFamily(static_cast<const char*>(bytes), size);
    }
    switch (family) {
        case MeshFamily::Stl: return ReadStl(bytes, size, name, mesh, error, progress);
        case MeshFamily::Obj: return ReadObj(bytes, size, name, mesh, error, progress);
        case MeshFamily::Ply: return ReadPly(bytes, size, name, mesh, error, progress);
        case MeshFamily::Unknown: break;
    }
    // An Unknown family does not get here, because GuessFamily returns Ply, Stl or Obj.
    return false;
}

std::vector<int32_t> MergeCorners(const MeshFile& mesh) {
    std::vector<int32_t> corners = mesh.Triangles;
    if (!mesh.LooseCorners.empty()) {
        corners.insert(corners.end(), mesh.LooseCorners.begin(), mesh.LooseCorners.end());
        // Rounds up to whole triangles: 6 triangle corners and 1 loose one make 7, and (7 + 2) / 3
        // * 3 = 9, so the last loose corner is there three times.
        corners.resize((corners.size() + 2) / 3 * 3, mesh.LooseCorners.back());
    }
    return corners;
}

bool WriteMesh(const MeshFile& mesh, const MeshWeld* weld, MeshFormat format, std::string* out, std::string* error,
               const MeshProgress* progress) {
    // The view may own the arrays it points to, so it has to outlive the writer calls below.
    WeldView view;
    if (!ResolveWeld(mesh, weld, &view, error)) {
        return false;
    }
    MeshFormat target = format == MeshFormat::Unknown ? mesh.Format : format;
    // A PLY file is written back in its own encoding (its records are kept in
    // that byte order); STL may switch between binary and ASCII.
    if (MeshFamilyOf(target) == MeshFamily::Ply && MeshFamilyOf(mesh.Format) == MeshFamily::Ply) {
        // Asking for PlyAscii on a mesh read as PlyBinaryBigEndian therefore still writes big
        // endian.
        target = mesh.Format;
    }
    switch (MeshFamilyOf(target)) {
        case MeshFamily::Stl: return WriteStl(mesh, view, target == MeshFormat::StlAscii, out, error, progress);
        case MeshFamily::Obj: return WriteObj(mesh, view, out, progress);
        case MeshFamily::Ply: return WritePly(mesh, view, out, error, progress);
        // Reached when the caller names no format and mesh.Format is Unknown too.
        case MeshFamily::Unknown: break;
    }
    *error = FileMessage(mesh.Name.c_str(), "no output format: the mesh was not read from a file");
    return false;
}
