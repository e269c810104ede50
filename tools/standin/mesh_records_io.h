// A mesh file's geometry as the modeller's three record arrays, and back.
//
// Vertex k of the file becomes VertexRecord k: its position, HostField[0] the
// vertex's index in the file, Selected 1 or 0. Triangle f becomes FaceRecord
// f with HostField[0] = f. Every vertex gets one bound record whose
// HostField[0] is the vertex's index in the file.
//
// After a merge, the bound records that survived say which file vertex each
// remaining vertex stands for; the file's writer takes that vertex's
// attributes (colours, normals, any property) from there, so the output
// shows which of them the module kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mesh_records.h"
#include "record_bytes.h"

namespace standin {

/// positions: x, y, z per vertex; triangles: three corners per face;
/// selected: one flag per vertex (nonzero selected).
RecordMesh ToRecords(const std::vector<float>& positions, const std::vector<int32_t>& triangles,
                     const std::vector<char>& selected);

/// The mesh the module handed back, as the file writer takes it.
struct WeldedMesh {
    std::vector<int32_t> SourceVertex;  ///< per vertex: the file vertex it stands for
    std::vector<float> Positions;       ///< x, y, z per vertex
    std::vector<int32_t> Triangles;     ///< three corners per face
};

/// Reads the records back. problems receives what does not fit together: a
/// vertex without a bound record or with more than one, a bound record that
/// belongs to another vertex than the one it is bound to, or a file vertex
/// out of the file's range (file_vertex_count).
WeldedMesh FromRecords(const RecordMesh& records, size_t file_vertex_count, std::vector<std::string>* problems);

/// Box selection: vertices with lo <= position <= hi on every axis (the
/// corners may come in any order).
std::vector<char> SelectInBox(const std::vector<float>& positions, const float corner_a[3], const float corner_b[3]);

/// Index-list selection: whitespace- or comma-separated zero-based vertex
/// indices; "#" starts a comment that runs to the end of the line.
bool SelectFromList(const std::string& text, size_t vertex_count, std::vector<char>* selected, std::string* error);

}  // namespace standin
