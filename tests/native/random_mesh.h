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
    float Distance;
    int32_t MiddlePoint;
};

/// Draws one case from rng. max_vertices bounds the vertex count (at least 1).
RandomMeshCase MakeRandomMeshCase(std::mt19937_64& rng, int32_t max_vertices);

/// One of the thresholds that the parameters dialog can produce: 0.1 or a
/// whole number 1..500, small values more often.
float RandomDialogDistance(std::mt19937_64& rng);
