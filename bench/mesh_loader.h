// Reading the benchmark meshes: ASCII PLY, plain or gzip-compressed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

/// An indexed triangle mesh as read from a file; polygons are fan-triangulated.
struct IndexedMesh {
    std::vector<std::array<double, 3>> Positions;
    std::vector<std::array<int32_t, 3>> Triangles;
};

/// Reads a whole file, inflating it when it is gzip-compressed (when built
/// with zlib; otherwise only plain files). Returns false with a message in
/// error when the file cannot be read.
bool ReadWholeFile(const std::string& path, std::string* contents, std::string* error);

/// Parses an ASCII PLY text: the x, y, z properties of the vertex element and
/// the vertex_indices (or vertex_index) list of the face element. Every other
/// property and element is read past by its declared type, so extra scalar or
/// list properties anywhere are skipped correctly. Polygons with more than
/// three corners become fans (v0, vk, vk+1); faces with fewer are dropped.
/// Returns false with a message in error on malformed or non-ASCII input, or
/// on a corner index out of range.
bool ParseAsciiPly(const std::string& text, IndexedMesh* mesh, std::string* error);

/// ReadWholeFile followed by ParseAsciiPly.
bool LoadPly(const std::string& path, IndexedMesh* mesh, std::string* error);
