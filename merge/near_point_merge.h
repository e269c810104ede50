// Joins every selected vertex that lies within a distance of an earlier
// selected vertex into that vertex, rewrites the faces, compacts the vertex
// array and drops the bound records of the removed vertices, all in place.
#pragma once

#include <cstdint>

#include "mesh_records.h"

/// Euclidean distance between the positions of a and b: the square root of the
/// sum of the squared differences, each difference taken in double precision
/// from the float32 coordinates.
double PointDistance(const VertexRecord& a, const VertexRecord& b);

/// Counts after a merge.
struct MergeResult {
    int32_t VertexCount;   ///< vertices left, n - RemovedCount
    int32_t LinkCount;     ///< bound records left
    int32_t RemovedCount;  ///< vertices merged away
};

/// Merges near selected vertices.
///
/// vertices: n records; positions of kept vertices may move to midpoints when
///   middle_point is nonzero; surviving records are compacted to the front, the
///   tail past the new count is left unspecified.
/// faces: m records whose corners must lie in 0..n-1; every corner is replaced
///   by the new index of its vertex. No face is removed. May be null when m is 0.
/// links: g records whose Vertex must lie in 0..n-1; records of removed
///   vertices are dropped (the rest close up in order), the others re-indexed.
///   May be null when g is 0.
/// distance: the threshold; a pair joins when its distance is not greater.
/// new_index, removed: caller-supplied work arrays of n entries each; on
///   success removed[k] is 1 when old vertex k was merged away, else 0, and
///   new_index[k] is its index after compaction (for a removed vertex, that of
///   the vertex it joined).
/// result: receives the counts.
///
/// Each selected vertex i joins the lowest-index earlier selected vertex j that
/// has not been removed and lies within reach of i, measured against j's
/// current position; with middle_point set, j then moves to the midpoint of
/// itself and i. Vertex 0 always survives. Within reach means that
/// PointDistance is a number (not NaN) not greater than distance, so a vertex
/// with a non-finite coordinate never joins and is never joined.
///
/// Returns false, leaving the three record arrays and result untouched, when
/// the search index cannot be allocated, a count is negative, or an array that
/// should hold records is null; true otherwise. Indices are not checked.
bool MergeNearPoints(VertexRecord* vertices, int32_t vertex_count, FaceRecord* faces, int32_t face_count,
                     LinkRecord* links, int32_t link_count, float distance, int32_t middle_point,
                     int32_t* new_index, int32_t* removed, MergeResult* result);

/// Applies decided merges: rewrites faces, compacts vertices and filters links
/// as MergeNearPoints does after its search, given complete removed/new_index
/// arrays and the number of removed vertices. Nothing changes when
/// removed_count is 0. Returns the counts.
MergeResult ApplyMergeRemap(VertexRecord* vertices, int32_t vertex_count, FaceRecord* faces, int32_t face_count,
                            LinkRecord* links, int32_t link_count, const int32_t* new_index,
                            const int32_t* removed, int32_t removed_count);
