#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "degenerate_faces.h"

namespace {

// Every way two or three corners can meet, beside triangles that look
// degenerate by their numbers but name three vertices.
TEST(CollapsedTriangles, AnyTwoCornersOnOneVertexAndOnlyThose) {
    const std::vector<int32_t> triangles = {
        0, 1, 2,  // kept
        3, 3, 4,  // first two
        5, 6, 6,  // last two
        7, 8, 7,  // first and last
        9, 9, 9,  // all three
        2, 1, 0,  // kept: reversed order
        0, 2, 4,  // kept
    };
    std::vector<uint8_t> keep(triangles.size() / 3, 7);
    EXPECT_EQ(MarkCollapsedTriangles(triangles.data(), keep.size(), keep.data()), 4u);
    EXPECT_EQ(keep, (std::vector<uint8_t>{1, 0, 0, 0, 0, 1, 1}));
}

TEST(CollapsedTriangles, NoTrianglesNothingMarked) {
    uint8_t keep = 7;
    EXPECT_EQ(MarkCollapsedTriangles(nullptr, 0, &keep), 0u);
    EXPECT_EQ(keep, 7);
}

}  // namespace
