// The merge command from the mode query to the result box, as the modeller
// sees it: the requests in order, the arrays handed back, the boxes, the
// result, and the heap blocks released in every ending (checked after every
// test by the fixture).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host_expectations.h"

namespace test_host {
namespace {

const std::vector<UINT> kFullRun = {HM_QUERY_STATE, HM_GET_VERTICES, HM_GET_FACES, HM_GET_LINKS,
                                    HM_SET_VERTICES, HM_SET_FACES, HM_SET_LINKS};

std::vector<UINT> FirstMessages(size_t count) { return std::vector<UINT>(kFullRun.begin(), kFullRun.begin() + count); }

// Three selected vertices at X = 0, 1, 2 and an unselected one far away; with
// distance 5 and MiddlePoint on, 1 and 2 join 0, which ends at 1.25.
RecordMesh SmallMesh() {
    RecordMesh mesh;
    mesh.Vertices = {Vertex(0, 0, 0, 1, 0xA0, 0xB0), Vertex(1, 0, 0, 1, 0xA1, 0xB1), Vertex(2, 0, 0, -4, 0xA2, 0xB2),
                     Vertex(100, 0, 0, 0, 0xA3, 0x7FA00001u)};
    mesh.Faces = {Face(0, 1, 2, 0xF0, 0xF1), Face(1, 2, 3, 0xF2, 0xFFC00000u)};
    mesh.Links = {Link(0, 1), Link(1, 2), Link(2, 3), Link(3, 4)};
    return mesh;
}

class MergeCommandTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        Prepare();
    }
    // A newly loaded module attached to the host, the small mesh, and OK.
    void StartAfresh() {
        host.Reload();
        ASSERT_TRUE(host.Loaded() && host.LoadError().empty()) << host.LoadError();
        Prepare();
    }

private:
    void Prepare() {
        host.Attach(1);
        host.Mesh = SmallMesh();
        host.DialogScript = {dialog::ClickOk()};
    }
};

TEST_F(MergeCommandTest, MainRunFromModeQueryToResultBox) {
    ASSERT_EQ(host.Exec(), 1);

    ASSERT_EQ(host.MessageSequence(), kFullRun);
    const std::vector<MessageRecord>& m = host.Messages;
    EXPECT_EQ(m[0].WParam, 101u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(m[k].LParam, 0) << MessageName(m[k].Message);
        EXPECT_EQ(m[k].Result, 1) << MessageName(m[k].Message);
    }
    for (int k = 1; k < 4; ++k) {
        EXPECT_EQ(m[k].WParam, 0u) << MessageName(m[k].Message);
    }
    EXPECT_EQ(m[4].LParam, 2);
    EXPECT_EQ(m[5].LParam, 2);
    EXPECT_EQ(m[6].LParam, 2);
    for (const HandBackRecord& back : host.HandBacks) {
        EXPECT_TRUE(back.PointerIsHanded) << MessageName(back.Message) << " must hand back the array it received";
    }

    RecordMesh expected;
    expected.Vertices = {Vertex(1.25f, 0, 0, 1, 0xA0, 0xB0), Vertex(100, 0, 0, 0, 0xA3, 0x7FA00001u)};
    expected.Faces = {Face(0, 0, 0, 0xF0, 0xF1), Face(0, 0, 1, 0xF2, 0xFFC00000u)};
    expected.Links = {Link(0, 1), Link(1, 4)};
    EXPECT_TRUE(SameBytes(host.Mesh, expected));

    ExpectBox(host, "Result: 2 points deleted", "Plugin", MB_ICONINFORMATION);
}

TEST_F(MergeCommandTest, ResultBoxCountsEveryRemovedVertex) {
    host.Mesh.Vertices.assign(6, Vertex(3, 3, 3));
    host.Mesh.Faces = {Face(0, 1, 2), Face(3, 4, 5)};
    host.Mesh.Links.clear();
    ASSERT_EQ(host.Exec(), 1);
    EXPECT_EQ(host.MessageSequence(), kFullRun);
    EXPECT_EQ(host.Mesh.Vertices.size(), 1u);
    ExpectBox(host, "Result: 5 points deleted", "Plugin", MB_ICONINFORMATION);
}

// Nothing to join: all three arrays still go back, unchanged, with no box.
TEST_F(MergeCommandTest, NothingRemovedStillHandsEverythingBack) {
    const struct {
        const char* Name;
        std::function<void(RecordMesh&)> Change;
    } cases[] = {
        {"no vertex selected", [](RecordMesh& mesh) { for (VertexRecord& v : mesh.Vertices) v.Selected = 0; }},
        {"selected vertices far apart", [](RecordMesh& mesh) { for (size_t k = 0; k < mesh.Vertices.size(); ++k) mesh.Vertices[k].X = 50.0f * k; }},
        {"one vertex", [](RecordMesh& mesh) { mesh.Vertices.resize(1); mesh.Faces = {Face(0, 0, 0)}; mesh.Links = {Link(0)}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        host.Mesh = SmallMesh();
        c.Change(host.Mesh);
        ASSERT_EQ(host.Exec(), 1);
        EXPECT_EQ(host.MessageSequence(), kFullRun);
        EXPECT_EQ(host.Messages[4].LParam, static_cast<LPARAM>(host.MeshBeforeExec.Vertices.size()));
        EXPECT_EQ(host.Messages[5].LParam, static_cast<LPARAM>(host.MeshBeforeExec.Faces.size()));
        EXPECT_EQ(host.Messages[6].LParam, static_cast<LPARAM>(host.MeshBeforeExec.Links.size()));
        EXPECT_TRUE(SameBytes(host.Mesh, host.MeshBeforeExec));
        EXPECT_TRUE(host.Boxes.empty());
        ExpectCleanEnding(host);
    }
}

TEST_F(MergeCommandTest, QuietEndsReturnOneWithoutBoxOrHandBack) {
    const struct {
        const char* Name;
        std::function<void(TestHost&)> Prepare;
        size_t Messages;
    } cases[] = {
        {"cancelled dialog", [](TestHost& h) { h.DialogScript = {dialog::ClickCancel()}; }, 1},
        {"no vertices", [](TestHost& h) { h.Mesh.Vertices.clear(); }, 2},
        {"no vertices, null array", [](TestHost& h) { h.Mesh.Vertices.clear(); h.Behaviour[HM_GET_VERTICES].NullArray = true; }, 2},
        {"no faces", [](TestHost& h) { h.Mesh.Faces.clear(); }, 3},
        {"no faces, null array", [](TestHost& h) { h.Mesh.Faces.clear(); h.Behaviour[HM_GET_FACES].NullArray = true; }, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_NO_FATAL_FAILURE(StartAfresh());
        c.Prepare(host);
        ASSERT_EQ(host.Exec(), 1);
        EXPECT_EQ(host.MessageSequence(), FirstMessages(c.Messages));
        EXPECT_TRUE(host.Boxes.empty());
        EXPECT_TRUE(SameBytes(host.Mesh, host.MeshBeforeExec));
        ExpectCleanEnding(host);
    }
}

// A refused request (result 0) or a query answered without ReturnData ends the
// run with the failure box and result 0; no later request goes out.
TEST_F(MergeCommandTest, RefusedRequestsFailTheRun) {
    const struct {
        UINT Message;
        Answer How;
        size_t Position;  // in kFullRun
    } cases[] = {
        {HM_QUERY_STATE, Answer::Refuse, 0},     {HM_QUERY_STATE, Answer::SkipReply, 0},
        {HM_GET_VERTICES, Answer::Refuse, 1},    {HM_GET_VERTICES, Answer::SkipReply, 1},
        {HM_GET_FACES, Answer::Refuse, 2},       {HM_GET_FACES, Answer::SkipReply, 2},
        {HM_GET_LINKS, Answer::Refuse, 3},       {HM_GET_LINKS, Answer::SkipReply, 3},
        {HM_SET_VERTICES, Answer::Refuse, 4},    {HM_SET_FACES, Answer::Refuse, 5},
        {HM_SET_LINKS, Answer::Refuse, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(MessageName(c.Message)) + (c.How == Answer::Refuse ? " refused" : " without reply"));
        ASSERT_NO_FATAL_FAILURE(StartAfresh());
        host.Behaviour[c.Message].How = c.How;
        EXPECT_EQ(host.Exec(), 0);
        EXPECT_EQ(host.MessageSequence(), FirstMessages(c.Position + 1));
        EXPECT_EQ(host.DialogsSeen, c.Position == 0 ? 0 : 1);
        ExpectFailureBox(host);
        // Set requests before the refused one stay delivered.
        EXPECT_EQ(host.HandBacks.size(), c.Position >= 4 ? c.Position - 3 : 0u);
        ExpectCleanEnding(host);
    }
}

// Unusable replies are refused before anything is changed: failure box,
// result 0, no set request, and every handed array released unmodified.
TEST_F(MergeCommandTest, BadHostDataIsRefusedAndLeavesTheMeshUntouched) {
    const struct {
        const char* Name;
        std::function<void(TestHost&)> Spoil;
        size_t Messages;
    } cases[] = {
        {"null mode pointer", [](TestHost& h) { h.NullModePointer = true; }, 1},
        {"negative vertex count", [](TestHost& h) { h.Behaviour[HM_GET_VERTICES].CountOverride = -1; }, 2},
        {"null vertex array, count 4", [](TestHost& h) { h.Behaviour[HM_GET_VERTICES].NullArray = true; }, 2},
        {"negative face count", [](TestHost& h) { h.Behaviour[HM_GET_FACES].CountOverride = -2; }, 3},
        {"null face array, count 2", [](TestHost& h) { h.Behaviour[HM_GET_FACES].NullArray = true; }, 3},
        {"negative link count", [](TestHost& h) { h.Behaviour[HM_GET_LINKS].CountOverride = -2147483647 - 1; }, 4},
        {"null link array, count 4", [](TestHost& h) { h.Behaviour[HM_GET_LINKS].NullArray = true; }, 4},
        {"face corner V0 = -1", [](TestHost& h) { h.Mesh.Faces[1].V0 = -1; }, 4},
        {"face corner V1 = n", [](TestHost& h) { h.Mesh.Faces[0].V1 = 4; }, 4},
        {"face corner V2 far out", [](TestHost& h) { h.Mesh.Faces[1].V2 = 0x7FFFFFFF; }, 4},
        {"link Vertex = -1", [](TestHost& h) { h.Mesh.Links[3].Vertex = -1; }, 4},
        {"link Vertex = n", [](TestHost& h) { h.Mesh.Links[0].Vertex = 4; }, 4},
        {"faces in the vertex block", [](TestHost& h) { h.Behaviour[HM_GET_FACES].SameArrayAs = HM_GET_VERTICES; }, 4},
        {"links in the face block", [](TestHost& h) { h.Behaviour[HM_GET_LINKS].SameArrayAs = HM_GET_FACES; }, 4},
        // Every word of the face block names a vertex, so its records read
        // as links pass the index check: only the alias check refuses it.
        {"links in the face block, every word a vertex",
         [](TestHost& h) {
             h.Mesh.Faces.assign(6, Face(0, 1, 2, 3, 1));
             h.Behaviour[HM_GET_LINKS].SameArrayAs = HM_GET_FACES;
         },
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_NO_FATAL_FAILURE(StartAfresh());
        c.Spoil(host);
        EXPECT_EQ(host.Exec(), 0);
        EXPECT_EQ(host.MessageSequence(), FirstMessages(c.Messages));
        EXPECT_FALSE(host.AnySetRequest());
        ExpectFailureBox(host);
        EXPECT_TRUE(SameBytes(host.Mesh, host.MeshBeforeExec));
        for (const BlockRecord& block : host.Blocks) {
            if (block.FromHost && block.Releases > 0) {
                EXPECT_EQ(block.AtRelease, block.Handed) << MessageName(block.Message) << " array was changed";
            }
        }
        ExpectCleanEnding(host);
    }
}

// Every heap allocation the module makes in a run (work arrays and the merge's
// index) is made to fail in turn.
TEST_F(MergeCommandTest, WorkStorageThatCannotBeAllocatedFailsTheRun) {
    ASSERT_EQ(host.Exec(), 1);
    const int allocations = host.ModuleAllocationCalls;
    ASSERT_GE(allocations, 3) << "two work arrays and at least one block of the merge's index";
    for (int failing = 1; failing <= allocations; ++failing) {
        SCOPED_TRACE("allocation " + std::to_string(failing) + " of " + std::to_string(allocations) + " fails");
        ASSERT_NO_FATAL_FAILURE(StartAfresh());
        host.FailModuleAllocationAt = failing;
        EXPECT_EQ(host.Exec(), 0);
        EXPECT_EQ(host.MessageSequence(), FirstMessages(4));
        ExpectFailureBox(host);
        EXPECT_TRUE(SameBytes(host.Mesh, host.MeshBeforeExec));
        ExpectCleanEnding(host);
    }
}

TEST_F(MergeCommandTest, RunsOneAfterAnotherInOneLoadedModule) {
    ASSERT_EQ(host.Exec(), 1);
    ExpectBox(host, "Result: 2 points deleted", "Plugin", MB_ICONINFORMATION);
    // The host now holds the merged mesh; a second run finds nothing to join.
    host.DialogScript = {dialog::ClickOk()};
    ASSERT_EQ(host.Exec(), 1);
    EXPECT_EQ(host.MessageSequence(), kFullRun);
    EXPECT_TRUE(host.Boxes.empty());
    EXPECT_TRUE(SameBytes(host.Mesh, host.MeshBeforeExec));
}

}  // namespace
}  // namespace test_host
