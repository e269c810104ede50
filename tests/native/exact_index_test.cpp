// The index of exact positions on its own: every kept position is found
// again, by any position equal to it (zeros of either sign alike) and by no
// other, while its table grows, and when its words hash every position to
// one home, which must make it draw fresh words rather than keep the run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "exact_index.h"

namespace {

struct ScopedIndex {
    ExactIndex Index{};
    ~ScopedIndex() { ExactIndexDestroy(&Index); }
};

struct Position {
    float X, Y, Z;
};

// Distinct positions: a lattice of small whole numbers with zeros of both
// signs folded in, and beside each a subnormal and a float neighbour.
std::vector<Position> DistinctPositions(int32_t count) {
    std::vector<Position> positions;
    for (int32_t k = 0; int32_t(positions.size()) < count; ++k) {
        const float x = float(k % 50), y = float(k / 50 % 50), z = float(k / 2500);
        positions.push_back({x, y, z});
        if (int32_t(positions.size()) < count) {
            positions.push_back({std::ldexp(float(k % 50 + 1), -149), y, z + 0.5f});
        }
        if (int32_t(positions.size()) < count) {
            positions.push_back({std::nextafter(x, 100.0f), y, z});
        }
    }
    return positions;
}

int32_t Find(const ExactIndex& index, float x, float y, float z) {
    return ExactIndexFind(&index, ExactIndexHash(&index, x, y, z), x, y, z);
}

void InsertAll(ExactIndex* index, const std::vector<Position>& positions) {
    for (size_t k = 0; k < positions.size(); ++k) {
        const Position& p = positions[k];
        ASSERT_EQ(Find(*index, p.X, p.Y, p.Z), -1) << "position " << k;
        ASSERT_TRUE(ExactIndexInsert(index, ExactIndexHash(index, p.X, p.Y, p.Z), int32_t(k), p.X, p.Y, p.Z));
    }
}

void ExpectAllFound(const ExactIndex& index, const std::vector<Position>& positions) {
    for (size_t k = 0; k < positions.size(); ++k) {
        const Position& p = positions[k];
        const int32_t entry = Find(index, p.X == 0.0f ? -p.X : p.X, p.Y, p.Z);
        ASSERT_GE(entry, 0) << "position " << k;
        EXPECT_EQ(index.Entries[entry].NewIndex, int32_t(k));
        EXPECT_EQ(Find(index, p.X, p.Y, std::nextafter(p.Z, -1.0f)), -1) << "position " << k;
    }
}

TEST(ExactIndex, FindsEveryPositionWhileTheTableGrows) {
    const std::vector<Position> positions = DistinctPositions(40000);
    ScopedIndex scoped;
    ASSERT_TRUE(ExactIndexCreate(&scoped.Index, int32_t(positions.size()), 12345u));
    const uint32_t first_slots = scoped.Index.Mask + 1;
    InsertAll(&scoped.Index, positions);
    EXPECT_GE(scoped.Index.Mask + 1, first_slots * 4) << "the table did not grow";
    EXPECT_EQ(scoped.Index.EntryCount, int32_t(positions.size()));
    ExpectAllFound(scoped.Index, positions);
}

TEST(ExactIndex, WordsThatHashEveryPositionAlikeAreDrawnAgain) {
    const std::vector<Position> positions = DistinctPositions(3000);
    ScopedIndex scoped;
    ASSERT_TRUE(ExactIndexCreate(&scoped.Index, int32_t(positions.size()), 99u));
    // Multipliers of 0 send every position to hash 0, one home.
    for (uint32_t& word : scoped.Index.Hash.Multiply) {
        word = 0;
    }
    InsertAll(&scoped.Index, positions);
    EXPECT_GE(scoped.Index.Reseeds, 1u);
    EXPECT_GE(scoped.Index.Draws, 1u);
    EXPECT_LE(scoped.Index.MaxProbe, kExactProbeLimit);
    ExpectAllFound(scoped.Index, positions);
}

}  // namespace
