// The search grid's cell table on its own, through its interface: cells on
// either side of the limit of the keys that pack into a slot's 64 bits, and
// cells that do not pack (wide cells) whose z keys differ only in their
// lowest bit, which share a digest, so that only the whole key tells them
// apart. Where cells land in the table depends on the seed; the answers must
// not.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "cell_table.h"

namespace {

struct Cell {
    int32_t X, Y, Z;
};

// A table released when the test leaves its scope, a failed assertion
// included, whether or not it was created whole.
struct ScopedTable {
    CellTable Table{};
    ~ScopedTable() { CellTableDestroy(&Table); }
};

// Pair k of a shape: two wide cells whose keys differ only in the lowest bit
// of z (even in the first, odd in the second); distinct pairs differ in x or
// y as well.
struct PairShape {
    const char* Name;
    void (*Make)(int32_t k, Cell* even, Cell* odd);
};

void PrintTo(const PairShape& s, std::ostream* os) { *os << s.Name; }

const PairShape kShapes[] = {
    // x just past the packing limit, small z.
    {"WideByX",
     [](int32_t k, Cell* even, Cell* odd) {
         *even = {(1 << 20) + k, -7, 2 * k};
         *odd = {(1 << 20) + k, -7, 2 * k + 1};
     }},
    // y just below the packing limit, negative z.
    {"WideByNegativeY",
     [](int32_t k, Cell* even, Cell* odd) {
         *even = {3, -(1 << 20) - 1 - k, -2 * k - 2};
         *odd = {3, -(1 << 20) - 1 - k, -2 * k - 1};
     }},
    // z itself far out, as the rank keys of far coordinates are.
    {"WideByZ",
     [](int32_t k, Cell* even, Cell* odd) {
         *even = {k - 1000, 5, (1 << 24) + 2 * k};
         *odd = {k - 1000, 5, (1 << 24) + 2 * k + 1};
     }},
    // Keys at the ends of the 32-bit range.
    {"ExtremeKeys",
     [](int32_t k, Cell* even, Cell* odd) {
         *even = {INT32_MAX - k, INT32_MIN + k, INT32_MAX - 1 - 2 * k};
         *odd = {INT32_MAX - k, INT32_MIN + k, INT32_MAX - 2 * k};
     }},
};

// Seeds at the ends of their range and a spread of others, so that the
// pairs land in many different relative places.
std::vector<uint32_t> Seeds() {
    std::vector<uint32_t> seeds = {0u, 1u, 2u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    uint64_t state = 0x243F6A8885A308D3ull;
    while (seeds.size() < 64) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        seeds.push_back(uint32_t(state >> 32));
    }
    return seeds;
}

// Pairs per table: enough cells that the table grows and probe runs form.
constexpr int32_t kPairs = 2000;

void ExpectLink(const CellTable& table, const Cell& c, int32_t want) {
    const int32_t* link = CellTableFind(&table, c.X, c.Y, c.Z);
    ASSERT_NE(link, nullptr) << "cell (" << c.X << ", " << c.Y << ", " << c.Z << ") lost";
    ASSERT_EQ(*link, want) << "cell (" << c.X << ", " << c.Y << ", " << c.Z << ") answered with another's link";
}

void ExpectAbsent(const CellTable& table, const Cell& c) {
    ASSERT_EQ(CellTableFind(&table, c.X, c.Y, c.Z), nullptr)
        << "absent cell (" << c.X << ", " << c.Y << ", " << c.Z << ") found";
}

int32_t* Add(CellTable* table, const Cell& c) {
    if (!CellTableReserve(table, c.X, c.Y, c.Z)) {
        return nullptr;
    }
    return CellTableAdd(table, c.X, c.Y, c.Z);
}

// The even cells alone, then the odd ones beside them, then the even ones
// erased: at every step each cell is found with its own link and no other.
void CheckPairs(const PairShape& shape, uint32_t seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::vector<Cell> even(kPairs), odd(kPairs);
    for (int32_t k = 0; k < kPairs; ++k) {
        shape.Make(k, &even[size_t(k)], &odd[size_t(k)]);
        ASSERT_FALSE(CellTablePacks(even[size_t(k)].X, even[size_t(k)].Y, even[size_t(k)].Z));
        ASSERT_FALSE(CellTablePacks(odd[size_t(k)].X, odd[size_t(k)].Y, odd[size_t(k)].Z));
    }
    ScopedTable scoped;
    ASSERT_TRUE(CellTableCreate(&scoped.Table, 0, seed));
    CellTable& table = scoped.Table;

    for (int32_t k = 0; k < kPairs; ++k) {
        int32_t* link = Add(&table, even[size_t(k)]);
        ASSERT_NE(link, nullptr);
        ASSERT_EQ(*link, -1) << "a new cell starts with link -1";
        *link = 2 * k;
    }
    for (int32_t k = 0; k < kPairs; ++k) {
        ExpectAbsent(table, odd[size_t(k)]);
        ExpectLink(table, even[size_t(k)], 2 * k);
    }
    for (int32_t k = 0; k < kPairs; ++k) {
        int32_t* link = Add(&table, odd[size_t(k)]);
        ASSERT_NE(link, nullptr);
        ASSERT_EQ(*link, -1) << "cell (" << odd[size_t(k)].X << ", " << odd[size_t(k)].Y << ", " << odd[size_t(k)].Z
                             << ") added onto another";
        *link = 2 * k + 1;
    }
    for (int32_t k = 0; k < kPairs; ++k) {
        ExpectLink(table, even[size_t(k)], 2 * k);
        ExpectLink(table, odd[size_t(k)], 2 * k + 1);
    }
    for (int32_t k = 0; k < kPairs; ++k) {
        const int32_t* link = CellTableFind(&table, even[size_t(k)].X, even[size_t(k)].Y, even[size_t(k)].Z);
        ASSERT_NE(link, nullptr);
        CellTableErase(&table, link);
        ExpectAbsent(table, even[size_t(k)]);
        ExpectLink(table, odd[size_t(k)], 2 * k + 1);
    }
    for (int32_t k = 0; k < kPairs; ++k) {
        ExpectAbsent(table, even[size_t(k)]);
        ExpectLink(table, odd[size_t(k)], 2 * k + 1);
    }
}

class WideCellPairs : public ::testing::TestWithParam<PairShape> {};

TEST_P(WideCellPairs, CellsDifferingOnlyInTheLowestBitOfZAreToldApartUnderEverySeed) {
    for (const uint32_t seed : Seeds()) {
        CheckPairs(GetParam(), seed);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CellTable, WideCellPairs, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<PairShape>& info) { return std::string(info.param.Name); });

// The cells on both sides of the packing limit (keys -2^20 .. 2^20 - 1
// pack) along every axis at once, and one step further in: each is told
// apart from every other, first in a fresh table, then after the table grew
// and every cell moved to the place its stored key gives it.
TEST(CellTable, CellsAtThePackingLimitKeepTheirLinksAsTheTableGrows) {
    const int32_t keys[] = {-(1 << 20) - 1, -(1 << 20), -(1 << 20) + 1, (1 << 20) - 2, (1 << 20) - 1, 1 << 20};
    std::vector<Cell> cells;
    for (const int32_t x : keys) {
        for (const int32_t y : keys) {
            for (const int32_t z : keys) {
                cells.push_back({x, y, z});
            }
        }
    }
    for (const uint32_t seed : {0u, 1u, 0x80000000u, 0xFFFFFFFFu, 0x9E3779B9u, 0x12345678u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ScopedTable scoped;
        ASSERT_TRUE(CellTableCreate(&scoped.Table, 0, seed));
        CellTable& table = scoped.Table;
        for (size_t k = 0; k < cells.size(); ++k) {
            int32_t* link = Add(&table, cells[k]);
            ASSERT_NE(link, nullptr);
            ASSERT_EQ(*link, -1) << "cell (" << cells[k].X << ", " << cells[k].Y << ", " << cells[k].Z
                                 << ") added onto another";
            *link = int32_t(k);
        }
        for (size_t k = 0; k < cells.size(); ++k) {
            ExpectLink(table, cells[k], int32_t(k));
        }
        // Cells near the origin until the slots have moved twice.
        const uint32_t moves = table.Moves;
        int32_t filler = 0;
        for (; table.Moves < moves + 2 && filler < (1 << 22); ++filler) {
            int32_t* link = Add(&table, {filler, 0, 0});
            ASSERT_NE(link, nullptr);
            *link = -5;
        }
        ASSERT_GE(table.Moves, moves + 2) << "the table never grew";
        for (size_t k = 0; k < cells.size(); ++k) {
            ExpectLink(table, cells[k], int32_t(k));
        }
        ExpectLink(table, {0, 0, 0}, -5);
        ExpectLink(table, {filler - 1, 0, 0}, -5);
    }
}

// Words that hash every cell alike put them all in one probe run: the table
// must draw fresh words rather than keep the run, and every cell, packed or
// wide, keeps its link through the rebuilds.
TEST(CellTable, WordsThatHashEveryCellAlikeAreDrawnAgain) {
    ScopedTable scoped;
    ASSERT_TRUE(CellTableCreate(&scoped.Table, 0, 7u));
    CellTable& table = scoped.Table;
    for (uint32_t& word : table.Hash.Multiply) {
        word = 0;
    }
    std::vector<Cell> cells;
    for (int32_t k = 0; k < 1500; ++k) {
        cells.push_back({k, -k, k % 7});
        cells.push_back({(1 << 20) + k, 3, -k});
    }
    for (size_t k = 0; k < cells.size(); ++k) {
        int32_t* link = Add(&table, cells[k]);
        ASSERT_NE(link, nullptr);
        *link = int32_t(k);
    }
    EXPECT_GE(table.Reseeds, 1u);
    EXPECT_LE(table.MaxProbe, kCellProbeLimit);
    for (size_t k = 0; k < cells.size(); ++k) {
        ExpectLink(table, cells[k], int32_t(k));
    }
}

}  // namespace
