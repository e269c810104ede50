// Reading the benchmark meshes: PLY, plain or gzip-compressed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

/// An indexed triangle mesh as read from a file.
struct IndexedMesh {
    std::vector<std::array<double, 3>> Positions;
    std::vector<std::array<int32_t, 3>> Triangles;
};

/// Reads a whole file, inflating it when it is gzip-compressed (when built
/// with zlib; otherwise only plain files). Returns false with a message in
/// error when the file cannot be read.
bool ReadWholeFile(const std::string& path, std::string* contents, std::string* error);

/// Reads a PLY file (any encoding, plain or gzip-compressed) through the mesh
/// formats library; polygons become the library's k - 2 triangles. Returns
/// false with a message in error when the file cannot be read or is malformed.
bool LoadPly(const std::string& path, IndexedMesh* mesh, std::string* error);
