// Random meshes that make the hard cases of the merge common: clusters whose
// members lie at exactly the threshold from each other, chains that a moving
// target walks along, duplicate points, sparse selections, non-finite
// coordinates and coordinates at extreme scales.
#pragma once

#include <cstdint>
#include <random>

#include "mesh_fixture.h"

struct RandomMeshCase {
    TestMesh Mesh;
    MergeSettings Settings;
};

/// Draws one case from rng. max_vertices bounds the vertex count (at least 1).
RandomMeshCase MakeRandomMeshCase(std::mt19937_64& rng, int32_t max_vertices);

/// One of the thresholds that the parameters dialog can produce: 0.1 or a
/// whole number 1..500, small values more often.
float RandomDialogDistance(std::mt19937_64& rng);

/// Draws one case of a shape that stresses the search index's edges: a few
/// stray vertices far from the rest, coordinates near the float32 limits and
/// where cell numbers give way to float ranks, mixed with ordinary ones, or a
/// dense lattice spaced just over (or exactly at) the threshold.
/// max_vertices bounds the vertex count (at least 8).
RandomMeshCase MakeHostileMeshCase(std::mt19937_64& rng, int32_t max_vertices);

/// Random faces and bound records over the vertices of c (at least one face).
void AddRandomFacesAndLinks(std::mt19937_64& rng, RandomMeshCase* c);
