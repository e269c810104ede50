// Meshes too large for the module's storage: the run must end with the
// failure box and result 0, no set request, the host's mesh untouched and
// every block released once; never a crash.
//
// Two ways of running out, neither of which needs the memory itself:
// - the merge's search index cannot grow in the middle of the search: every
//   heap allocation of a run over a mesh big enough to make the index grow
//   is made to fail in turn (the test host fails the module's HeapAlloc);
// - the host reports a vertex count whose work arrays overflow the size
//   arithmetic or cannot fit in a 32-bit address space, so the allocation
//   refuses before anything is read.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host_expectations.h"

namespace test_host {
namespace {

const std::vector<UINT> kGets = {HM_QUERY_STATE, HM_GET_VERTICES, HM_GET_FACES, HM_GET_LINKS};
const std::vector<UINT> kFullRun = {HM_QUERY_STATE, HM_GET_VERTICES, HM_GET_FACES, HM_GET_LINKS,
                                    HM_SET_VERTICES, HM_SET_FACES, HM_SET_LINKS};

// The index starts with room for 4096 entries (16 bytes each, their 4-byte
// vertex indexes in a block beside, or one entry for each vertex when there
// are fewer) and 4096 cell slots (8-byte keys and 4-byte links in two
// blocks, kept at most five eighths full), so these block sizes appear only
// once it has grown.
constexpr size_t kEntryBytes = 16;
constexpr size_t kSlotBytes = 8;

// Soup faces over consecutive vertex triples, and two bound records.
void AddSoupFacesAndLinks(RecordMesh& mesh) {
    const int32_t n = static_cast<int32_t>(mesh.Vertices.size());
    for (int32_t k = 0; k + 2 < n; k += 3) {
        mesh.Faces.push_back(Face(k, k + 1, k + 2, static_cast<uint32_t>(k)));
    }
    mesh.Links = {Link(0, 1), Link(n - 1, 2)};
}

// count selected vertices on a lattice of spacing 3: at distance 0.1 none is
// within reach of another and each lies in a cell of its own (cells are
// twenty radii, a little over 2, wide). Every vertex gets an entry and a
// cell: the index's worst case.
RecordMesh FarApart(int32_t count) {
    RecordMesh mesh;
    for (int32_t k = 0; k < count; ++k) {
        mesh.Vertices.push_back(Vertex(3.0f * float(k % 64), 3.0f * float(k / 64), 0.0f, 1, uint32_t(k)));
    }
    AddSoupFacesAndLinks(mesh);
    return mesh;
}

// FarApart(count), each vertex followed by a copy 0.05 away along z that
// joins it: the kept vertices are as many and as far apart, and the copies
// side by side in the file keep the merge on its search grid.
RecordMesh FarApartWithCopies(int32_t count) {
    RecordMesh mesh;
    for (int32_t k = 0; k < count; ++k) {
        const float x = 3.0f * float(k % 64), y = 3.0f * float(k / 64);
        mesh.Vertices.push_back(Vertex(x, y, 0.0f, 1, uint32_t(k)));
        mesh.Vertices.push_back(Vertex(x, y, 0.05f, 1, uint32_t(k)));
    }
    AddSoupFacesAndLinks(mesh);
    return mesh;
}

// 2560 vertices in cells of their own, which fills the initial cell table to
// its limit, then one vertex that joins vertex 0 from across a cell boundary:
// with Middle point on, vertex 0 moves into a new cell, and the table has to
// grow inside that move.
RecordMesh MoveAcrossACellWhenTheTableIsFull() {
    RecordMesh mesh;
    mesh.Vertices.push_back(Vertex(1.98f, 300.0f, 0.0f));  // cell 0 along x (cells end at x = 2.000002)
    for (int32_t k = 1; k < 2560; ++k) {
        mesh.Vertices.push_back(Vertex(3.0f * float(k % 64), 3.0f * float(k / 64), 0.0f));
    }
    mesh.Vertices.push_back(Vertex(2.04f, 300.0f, 0.0f));  // 0.06 from vertex 0; the midpoint 2.01 is in cell 1
    AddSoupFacesAndLinks(mesh);
    return mesh;
}

class LimitsTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        host.Attach(1);
    }

    // Runs the command on mesh with distance 0.1 and the given Middle point,
    // failing the module's allocation number fail_at (0: none).
    int32_t Run(const RecordMesh& mesh, int32_t middle_point, int fail_at) {
        host.Mesh = mesh;
        host.FailModuleAllocationAt = fail_at;
        host.DialogScript = {dialog::TypeDistance("0.1"), dialog::SetMiddlePoint(middle_point), dialog::ClickOk()};
        return host.Exec();
    }

    bool ModuleAllocated(size_t size) const {
        for (const BlockRecord& block : host.Blocks) {
            if (!block.FromHost && block.Size == size) {
                return true;
            }
        }
        return false;
    }

    void ExpectFailedRunLeftTheMeshAlone() {
        EXPECT_EQ(host.MessageSequence(), kGets);
        EXPECT_FALSE(host.AnySetRequest());
        ExpectFailureBox(host);
        EXPECT_TRUE(SameBytes(host.Mesh, host.MeshBeforeExec)) << "the host's mesh was changed";
        for (const BlockRecord& block : host.Blocks) {
            if (block.FromHost && block.Releases > 0) {
                EXPECT_EQ(block.AtRelease, block.Handed) << MessageName(block.Message) << " array was changed";
            }
        }
        ExpectCleanEnding(host);
    }
};

// Each allocation of a run whose index grows fails in turn: the work arrays,
// the index's first blocks, and its growth in the middle of the search (new
// entries, a larger cell table on insertion, a larger cell table when a kept
// vertex moves to a midpoint).
TEST_F(LimitsTest, IndexThatCannotGrowMidSearchFailsTheRun) {
    const struct {
        const char* Name;
        RecordMesh Input;
        int32_t MiddlePoint;
        int32_t Removed;                   // in the run without a failure
        std::vector<size_t> GrowthBlocks;  // module blocks only a grown index allocates
    } cases[] = {
        {"5001 vertices far apart, each with a copy, Middle point off", FarApartWithCopies(5001), 0, 5001,
         // entries 4096 -> 10002; slots 4096 -> 8192
         {10002 * kEntryBytes, 8192 * kSlotBytes}},
        {"5001 vertices far apart, each with a copy, Middle point on", FarApartWithCopies(5001), 1, 5001,
         {10002 * kEntryBytes, 8192 * kSlotBytes}},
        {"a kept vertex moves into a new cell of a full table", MoveAcrossACellWhenTheTableIsFull(), 1, 1,
         {8192 * kSlotBytes}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_EQ(Run(c.Input, c.MiddlePoint, 0), 1);
        ASSERT_EQ(host.MessageSequence(), kFullRun);
        ASSERT_EQ(host.HandBacks[0].Count, static_cast<int32_t>(c.Input.Vertices.size()) - c.Removed);
        for (size_t size : c.GrowthBlocks) {
            EXPECT_TRUE(ModuleAllocated(size)) << "the index did not grow to a block of " << size << " bytes";
        }
        ExpectCleanEnding(host);

        const int allocations = host.ModuleAllocationCalls;
        // Two work arrays, the index's slots and entries, and its growth.
        ASSERT_GE(allocations, 4 + static_cast<int>(c.GrowthBlocks.size()));
        for (int failing = 1; failing <= allocations; ++failing) {
            SCOPED_TRACE("allocation " + std::to_string(failing) + " of " + std::to_string(allocations) + " fails");
            EXPECT_EQ(Run(c.Input, c.MiddlePoint, failing), 0);
            ExpectFailedRunLeftTheMeshAlone();
        }
    }
}

// The host reports more vertices than it handed over; the counts are chosen so
// that the work arrays (n entries of 4 bytes each, two of them) can never be
// had in a 32-bit process, and the module must find that out before it reads
// a single vertex.
TEST_F(LimitsTest, VertexCountBeyondTheAddressSpaceFailsTheRun) {
    const struct {
        const char* Name;
        int32_t Count;
    } cases[] = {
        {"largest count: n * 4 is about 8 GiB", 0x7FFFFFFF},
        {"n * 4 is 4 GiB, 0 in 32-bit arithmetic", 0x40000000},
        {"n * 4 is 4 GiB less 4 bytes", 0x3FFFFFFF},
        {"n * 4 is 2 GiB, twice", 0x20000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        RecordMesh mesh = FarApart(6);
        host.Behaviour[HM_GET_VERTICES].CountOverride = c.Count;
        EXPECT_EQ(Run(mesh, 1, 0), 0);
        host.Behaviour.erase(HM_GET_VERTICES);
        ExpectFailedRunLeftTheMeshAlone();
        // A block the module did get can only be one whole work array.
        for (const BlockRecord& block : host.Blocks) {
            if (!block.FromHost) {
                EXPECT_EQ(uint64_t(block.Size), uint64_t(c.Count) * 4u) << "module block of " << block.Size << " bytes";
            }
        }
    }
}

}  // namespace
}  // namespace test_host
