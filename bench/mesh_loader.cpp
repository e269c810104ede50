/*
 * Pulls a mesh file into one in-memory string, then hands those bytes to the PLY parser. The
 * parser's flat number arrays are regrouped into one entry per vertex and per triangle. A failure
 * at either stage returns false before the caller's mesh is modified.
 */
#include "mesh_loader.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mesh_formats.h"

#ifdef CNP_HAVE_ZLIB
#include <zlib.h>
#endif

bool ReadWholeFile(const std::string& path, std::string* contents, std::string* error) {
    contents->clear();
#ifdef CNP_HAVE_ZLIB
    // gzread passes a file that is not compressed through unchanged.
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // zlib accepts a new buffer size only before the first read, so this has to come ahead of the
    // loop.
    gzbuffer(file, 1 << 20);
    char buffer[1 << 16];
    for (;;) {
        const int got = gzread(file, buffer, sizeof(buffer));
        if (got < 0) {
            // The message text belongs to the open handle, so it is copied into error before
            // gzclose frees it.
            int code = 0;
            *error = "cannot inflate " + path + ": " + gzerror(file, &code);
            gzclose(file);
            return false;
        }
        if (got == 0) {
            break;
        }
        contents->append(buffer, size_t(got));
    }
    gzclose(file);
    return true;
#else
    // The length test comes first because size() - 3 would wrap around on a shorter path.
    if (path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0) {
        *error = "built without zlib, cannot read " + path + " (run scripts/fetch-meshes.sh with CNP_MESH_PLAIN=1)";
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    char buffer[1 << 16];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        contents->append(buffer, got);
    }
    // fread returns 0 both at the end and on a failure; ferror tells them apart and needs the file
    // still open.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        *error = "cannot read " + path;
        return false;
    }
    return true;
#endif
}

bool LoadPly(const std::string& path, IndexedMesh* mesh, std::string* error) {
    std::string bytes;
    MeshFile file;
    if (!ReadWholeFile(path, &bytes, error) ||
        !ReadPly(bytes.data(), bytes.size(), path.c_str(), &file, error, nullptr)) {
        return false;
    }
    mesh->Positions.resize(file.VertexCount());
    for (size_t k = 0; k < file.VertexCount(); ++k) {
        mesh->Positions[k] = {file.Positions[3 * k], file.Positions[3 * k + 1], file.Positions[3 * k + 2]};
    }
    mesh->Triangles.resize(file.TriangleCount());
    for (size_t t = 0; t < file.TriangleCount(); ++t) {
        mesh->Triangles[t] = {file.Triangles[3 * t], file.Triangles[3 * t + 1], file.Triangles[3 * t + 2]};
    }
    return true;
}
