// The merge for vertices that come in no spatial order, and for those in
// file order of which few lie within reach of another (where the grid would
// hold every vertex): without Middle point, and with it. Internal to merge/.
//
// Without Middle point no position moves, so which vertices join is fixed by
// the positions alone: vertex i is kept when no kept lower candidate lies
// within reach, and otherwise joins the lowest kept one. Once every pair
// within reach is known, that takes only whether each lower neighbour is
// kept. This path sorts the candidates by cells one reach wide, each cut
// along z into slices (a radix sort of their keys), finds every pair within
// reach by walking the sorted cells or slices with a cursor for each
// neighbouring row, moves the pairs into blocks of vertex numbers, and
// settles each block in index order against a bit a vertex for whether it
// is kept (a few hundred kilobytes for millions of vertices).
// What each step reads lies near what the step before read, or in the
// cache, however the vertices were ordered. The search grid (point_grid.h)
// answers each vertex in index order instead, and for vertices in no order
// each of its queries waits on lines from memory.
//
// With Middle point a join moves its target, and which vertices lie within
// reach of it then depends on the order in which they come, which the order
// of cells does not keep. Where few vertices lie within reach of another, the
// path walks the cells for those pairs, lists each vertex's lower ones, and
// then decides in index order as the grid does, each vertex against its list
// at the listed vertices' current positions. A move puts the moved vertex on
// the lists of the later candidates within reach of where it now lies, found
// in the sorted cells. It declines when the pairs, the joins or what the
// moves look at pass a share of the candidates.
//
// With Middle point where many join, in no order, the walk lists every pair
// within a wider reach instead, the square root of 3/2 times the distance,
// on cells that wide: a vertex within reach of a kept vertex's current
// position lies within it of the kept vertex's own position or of one of
// the vertices that joined it (sorted_wide.cpp). The vertices are then
// decided in index order, by blocks as without Middle point, each against the
// kept vertices its lower neighbours joined (or are), at their current
// positions, and no list changes as they move.
//
// Without Middle point, where cells crowd (the sum over cells of their
// population squared passes kMostCrowding, 8, times the candidates), the
// candidates of cells holding more than kDensePopulation (4) are set apart: the
// walk leaves them out, each is tested against the other candidates of the 27
// cells around its own, and it is settled, in index order with the rest,
// against the kept vertices of the dense cells around its own. Kept vertices
// lie more than the distance apart, so a cell holds at most 8 and those lists
// at most 216 each; a cell of hundreds of candidates costs each of them a few
// tests, not hundreds.
//
// The walk and the settling without Middle point are in sorted_merge.cpp,
// the dense cells in sorted_dense.cpp, the pass with Middle point in
// sorted_middle.cpp and where many join in sorted_wide.cpp, what they share
// in sorted_internal.h, and the judge of whether a mesh takes the path in
// sorted_judge.cpp.
//
// What bounds it: cells are one reach wide, so two candidates within reach lie
// in neighbouring cells, and each pair of candidates in neighbouring cells is
// tested at most once, from the one walked first. The path declines (the grid
// then decides) unless the sum over cells of their population squared is at
// most kMostCrowding (8) times the candidates, or, without Middle point, the
// dense cells are set apart (the rest then hold at most 4 each, within the
// bound), which bounds those tests by 14 times that sum, so by 112 a candidate;
// a dense cell's candidate is tested against at most 26 times 4 others and
// looks at most 216 kept vertices. The sort takes one pass for each 11 bits of
// the cells' span, at most six (a large sort makes the first over the whole
// arrays, by the top digit into buckets of about 16k candidates, and the rest
// within each bucket, in the cache); a span past 63 bits, or a cell number past
// 2^30, declines too. Without Middle point the pairs are moved once into blocks
// and looked at twice more in their block, and each vertex once. With Middle
// point the pass in index order looks at the listed candidates of each vertex
// (at most the pairs, a 64th of the candidates, and what the moves listed), and
// each move makes nine binary searches of the keys and looks at the candidates
// of 27 cells, at most 16 a candidate over all the moves. Where many join, the
// walk stops past 12 pairs a candidate, and each vertex looks up each of its
// lower neighbours once and the vertex it joined.
#pragma once

#include <cstdint>

#include "mesh_records.h"

/// Whether the candidates of vertices[0..vertex_count) are many enough, and
/// either come in no spatial order or (in file order) hardly any lies
/// within reach of the few before it, judged on windows of consecutive
/// vertices spread over the array, so that the sorted path pays at this
/// distance (finite, above 0); and whether their cells do not look crowded
/// on a sample, or (without middle_point, in no order) crowd in tight
/// clusters amid candidates that do not. In file order, and with
/// middle_point, also whether a sample of them shows few pairs within
/// reach, as in a mesh where few join; or, in no order, that many pair and
/// the cells of the wider reach do not look crowded either, which sets
/// *many_join (false otherwise). Decides nothing but speed.
bool SortedMergePays(const VertexRecord* vertices, int32_t vertex_count, double distance, bool middle_point,
                     bool* many_join);

/// Decides the merges: fills removed[0..vertex_count) and
/// new_index[0..vertex_count) as the search grid would, and returns the
/// number of removed vertices. distance is finite and above 0. With
/// middle_point the kept vertices' positions in vertices move as the grid
/// would move them, once everything is decided; many_join (what
/// SortedMergePays set) takes the lists of the wider reach.
///
/// Returns -1 when the path declines: the candidates span too many cells,
/// crowd them beyond its bound with middle_point, or its storage cannot be
/// had; with middle_point, also when more than a 64th of the candidates
/// pair within reach or join, or the joins' moves look at more than 16
/// candidates a candidate; with many_join instead when more than 12 a
/// candidate pair within the wider reach. vertices is then as it came,
/// removed and new_index are unspecified, and everything it took is
/// released.
int32_t DecideSortedMerges(VertexRecord* vertices, int32_t vertex_count, double distance, bool middle_point,
                           int32_t* new_index, int32_t* removed, bool many_join = false);
