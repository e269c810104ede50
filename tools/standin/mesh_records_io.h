// A mesh file's contents as the modeller's three record arrays, and back.
//
// Vertex k of the file becomes VertexRecord k: its position, HostField[0] the
// vertex's index in the file, HostField[1] its colour packed as 0xRRGGBB00
// (0 without colours), Selected 1 or 0. Face f becomes FaceRecord f with
// HostField[0] = f. Every vertex gets one bound record carrying the file's
// per-vertex data: HostField[0] the vertex's index in the file, HostField[1..3]
// the bits of its r, g, b colour, HostField[4] 1 when it has a colour.
//
// After a merge the colours written out are read from the bound records that
// survived, so the output shows which of them the module kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mesh_io.h"
#include "mesh_records.h"
#include "record_bytes.h"

namespace standin {

/// selected: one flag per vertex (nonzero selected).
RecordMesh ToRecords(const MeshData& mesh, const std::vector<char>& selected);

/// Positions and faces from the records, colours from the bound records when
/// the file had colours. problems receives what does not fit together: a
/// vertex without a bound record, or a bound record that belongs to another
/// vertex than the one it is bound to.
MeshData FromRecords(const RecordMesh& records, bool with_colours, std::vector<std::string>* problems);

/// Box selection: vertices with lo <= position <= hi on every axis (the
/// corners may come in any order).
std::vector<char> SelectInBox(const MeshData& mesh, const float corner_a[3], const float corner_b[3]);

/// Index-list selection: whitespace- or comma-separated zero-based vertex
/// indices; "#" starts a comment that runs to the end of the line.
bool SelectFromList(const std::string& text, size_t vertex_count, std::vector<char>* selected, std::string* error);

}  // namespace standin
