// Joins every selected vertex that lies within a distance of an earlier
// selected vertex into that vertex, rewrites the faces, compacts the vertex
// array and drops the bound records of the removed vertices, all in place.
#pragma once

#include <cstdint>

#include "merge_settings.h"
#include "mesh_records.h"

/// Euclidean distance between the positions of a and b: the square root of the
/// sum of the squared differences, each difference taken in double precision
/// from the float32 coordinates.
double PointDistance(const VertexRecord& a, const VertexRecord& b);

/// The modeller's three arrays for one merge. Counts are record counts; an
/// array may be null when its count is 0.
struct MeshArrays {
    VertexRecord* Vertices;
    int32_t VertexCount;
    FaceRecord* Faces;
    int32_t FaceCount;
    LinkRecord* Links;
    int32_t LinkCount;
};

/// Counts after a merge.
struct MergeResult {
    int32_t VertexCount;   ///< vertices left, n - RemovedCount
    int32_t LinkCount;     ///< bound records left
    int32_t RemovedCount;  ///< vertices merged away
};

/// Merges near selected vertices.
///
/// mesh.Vertices: n records; positions of kept vertices may move to midpoints
///   when settings.MiddlePoint is nonzero; surviving records are compacted to
///   the front, the tail past the new count is left unspecified.
/// mesh.Faces: m records whose corners must lie in 0..n-1; every corner is
///   replaced by the new index of its vertex. No face is removed.
/// mesh.Links: g records whose Vertex must lie in 0..n-1; records of removed
///   vertices are dropped (the rest close up in order), the others re-indexed.
/// settings.Distance: the threshold; a pair joins when its distance is not
///   greater.
/// new_index, removed: caller-supplied work arrays of n entries each; on
///   success removed[k] is 1 when old vertex k was merged away, else 0, and
///   new_index[k] is its index after compaction (for a removed vertex, that of
///   the vertex it joined).
/// result: receives the counts.
///
/// Each selected vertex i joins the lowest-index earlier selected vertex j that
/// has not been removed and lies within reach of i, measured against j's
/// current position; with MiddlePoint set, j then moves to the midpoint of
/// itself and i. Vertex 0 always survives. Within reach means that both
/// positions are finite and PointDistance is not greater than the distance.
/// So a vertex with a NaN or infinite coordinate never joins and is never
/// joined, at any distance; a NaN or negative distance joins nothing; an
/// infinite distance joins every pair of finite selected vertices.
///
/// Returns false, leaving the three record arrays and result untouched, when
/// the search index cannot be allocated, a count is negative, or an array that
/// should hold records is null; true otherwise. Indices are not checked.
bool MergeNearPoints(const MeshArrays& mesh, const MergeSettings& settings, int32_t* new_index, int32_t* removed,
                     MergeResult* result);
