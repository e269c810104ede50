// The one check that two merges of the same mesh came out the same.
#pragma once

#include <gtest/gtest.h>

#include "mesh_fixture.h"

/// Fails unless fast and literal agree in every count, in Removed and
/// NewIndex, and byte for byte in the three arrays.
inline void ExpectSameMergeOutcome(const MergeOutcome& fast, const MergeOutcome& literal) {
    ASSERT_EQ(fast.Result.VertexCount, literal.Result.VertexCount);
    ASSERT_EQ(fast.Result.LinkCount, literal.Result.LinkCount);
    ASSERT_EQ(fast.Result.RemovedCount, literal.Result.RemovedCount);
    ASSERT_EQ(fast.Removed, literal.Removed);
    ASSERT_EQ(fast.NewIndex, literal.NewIndex);
    ASSERT_TRUE(SameBytes(fast.Mesh.Vertices, literal.Mesh.Vertices));
    ASSERT_TRUE(SameBytes(fast.Mesh.Faces, literal.Mesh.Faces));
    ASSERT_TRUE(SameBytes(fast.Mesh.Links, literal.Mesh.Links));
}
