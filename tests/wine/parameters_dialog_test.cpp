// The real parameters dialog, driven through the platform's dialog manager:
// what it shows when it opens, which inputs confirm or cancel, how the check
// box counts clicks, and which distance a confirmed text leaves behind.
//
// The distance in force is read from a probe mesh: pairs of selected vertices,
// 10000 units apart from every other pair, the second of each pair at a known
// distance from the first. A pair joins exactly when its distance is within
// the threshold, so the joined pairs reveal the threshold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_expectations.h"

namespace test_host {
namespace {

const float kProbeDistances[] = {0.1f, 0.2f, 1.0f, 3.5f, 4.0f, 4.5f, 5.0f, 5.5f,
                                 39.5f, 40.0f, 40.5f, 499.5f, 500.0f, 500.5f};
constexpr int kProbePairs = sizeof kProbeDistances / sizeof kProbeDistances[0];

RecordMesh ProbeMesh() {
    RecordMesh mesh;
    for (int k = 0; k < kProbePairs; ++k) {
        const float y = 10000.0f * static_cast<float>(k);
        mesh.Vertices.push_back(Vertex(0.0f, y, 0.0f, 1, k));
        mesh.Vertices.push_back(Vertex(kProbeDistances[k], y, 0.0f, 1, 100 + k));
        mesh.Faces.push_back(Face(2 * k, 2 * k + 1, 2 * k));
    }
    return mesh;
}

// Which probe pairs a threshold joins.
std::vector<bool> PairsJoinedBy(float threshold) {
    std::vector<bool> joined;
    for (float d : kProbeDistances) {
        joined.push_back(static_cast<double>(d) <= static_cast<double>(threshold));
    }
    return joined;
}

// Which probe pairs the latest run joined, read from the handed-back vertices
// (the second vertex of a joined pair is gone).
std::vector<bool> PairsJoinedInRun(const TestHost& host) {
    std::vector<bool> joined(kProbePairs, true);
    for (const VertexRecord& v : host.Mesh.Vertices) {
        if (v.HostField[0] >= 100) {
            joined[v.HostField[0] - 100] = false;
        }
    }
    return joined;
}

// Whether the first vertex of each joined pair moved to the midpoint.
bool KeptVerticesMoved(const TestHost& host) {
    for (const VertexRecord& v : host.Mesh.Vertices) {
        if (v.HostField[0] < 100 && v.X != 0.0f) {
            return true;
        }
    }
    return false;
}

class ParametersDialogTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        host.Attach(1);
        host.Mesh = ProbeMesh();
    }
    // One run whose dialog is driven by script; returns ExecFunction's result.
    int32_t Run(std::vector<DialogAction> script) {
        host.Mesh = ProbeMesh();
        host.DialogScript = std::move(script);
        return host.Exec();
    }
    void ExpectCancelled() {
        EXPECT_EQ(host.MessageSequence(), std::vector<UINT>{HM_QUERY_STATE});
        EXPECT_TRUE(host.Boxes.empty());
        EXPECT_EQ(host.DialogsSeen, 1);
    }
    void ExpectThreshold(float threshold) {
        EXPECT_EQ(host.MessageSequence(),
                  (std::vector<UINT>{HM_QUERY_STATE, HM_GET_VERTICES, HM_GET_FACES, HM_GET_LINKS, HM_SET_VERTICES, HM_SET_FACES,
                                     HM_SET_LINKS}));
        EXPECT_EQ(PairsJoinedInRun(host), PairsJoinedBy(threshold)) << "threshold " << threshold;
    }
};

TEST_F(ParametersDialogTest, OpensWithFiveTheCurrentCheckStateAndFocusOnCancel) {
    ASSERT_EQ(Run({dialog::Snapshot(), dialog::ClickCancel()}), 1);
    ExpectCancelled();
    ASSERT_FALSE(host.DialogViews.empty());
    const DialogView& view = host.DialogViews[0];
    EXPECT_TRUE(view.Visible);
    EXPECT_EQ(view.Title, "Plugin parameters");
    EXPECT_EQ(view.DistanceText, "5");
    EXPECT_EQ(view.MiddlePointCheck, static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(view.FocusId, IDC_DIALOG_CANCEL);
    EXPECT_EQ(view.Owner, nullptr) << "the dialog has no owner window";
}

TEST_F(ParametersDialogTest, CheckBoxFlipsMiddlePointPerClickAlsoWhenCancelled) {
    // Two clicks and cancel: unchanged.
    ASSERT_EQ(Run({dialog::ClickCheckBox(), dialog::ClickCheckBox(), dialog::Snapshot(), dialog::ClickCancel()}), 1);
    ExpectCancelled();
    ASSERT_EQ(host.DialogViews.size(), 4u);
    EXPECT_EQ(host.DialogViews[1].MiddlePointCheck, static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(host.DialogViews[2].MiddlePointCheck, static_cast<UINT>(BST_CHECKED));

    // One click and cancel: flipped, and the next opening shows it.
    ASSERT_EQ(Run({dialog::Snapshot(), dialog::ClickCheckBox(), dialog::ClickCancel()}), 1);
    ExpectCancelled();
    ASSERT_FALSE(host.DialogViews.empty());
    EXPECT_EQ(host.DialogViews[0].MiddlePointCheck, static_cast<UINT>(BST_CHECKED));

    ASSERT_EQ(Run({dialog::Snapshot(), dialog::ClickOk()}), 1);
    ASSERT_FALSE(host.DialogViews.empty());
    EXPECT_EQ(host.DialogViews[0].MiddlePointCheck, static_cast<UINT>(BST_UNCHECKED));
    ExpectThreshold(5.0f);
    EXPECT_FALSE(KeptVerticesMoved(host)) << "MiddlePoint should be off";

    // The space bar toggles it too; confirmed, the kept vertices move again.
    ASSERT_EQ(Run({dialog::PressSpaceOnCheckBox(), dialog::Snapshot(), dialog::ClickOk()}), 1);
    ASSERT_EQ(host.DialogViews.size(), 3u);
    EXPECT_EQ(host.DialogViews[1].MiddlePointCheck, static_cast<UINT>(BST_CHECKED));
    ExpectThreshold(5.0f);
    EXPECT_TRUE(KeptVerticesMoved(host)) << "MiddlePoint should be on";
}

TEST_F(ParametersDialogTest, ConfirmedTextSetsTheDistance) {
    const struct {
        const char* Typed;
        DialogAction Confirm;
        float Threshold;
    } cases[] = {
        {"abc", dialog::ClickOk(), 0.1f},
        {"750", dialog::PressEnter(), 500.0f},
        {"40", dialog::ClickOk(), 40.0f},
        {"", dialog::PressEnter(), 0.1f},
        {"4", dialog::ClickOk(), 4.0f},
        // only the first 19 characters are read: 0000000000000000004
        {"00000000000000000049", dialog::ClickOk(), 4.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.Typed + "\"");
        ASSERT_EQ(Run({dialog::TypeDistance(c.Typed), dialog::Snapshot(), c.Confirm}), 1);
        ASSERT_EQ(host.DialogViews.size(), 3u);
        EXPECT_EQ(host.DialogViews[1].DistanceText, c.Typed);
        ExpectThreshold(c.Threshold);
    }
}

TEST_F(ParametersDialogTest, ReopeningAfterFortyShowsFiveAndConfirmingItRestoresFive) {
    ASSERT_EQ(Run({dialog::TypeDistance("40"), dialog::ClickOk()}), 1);
    ExpectThreshold(40.0f);
    ASSERT_EQ(Run({dialog::Snapshot(), dialog::ClickOk()}), 1);
    ASSERT_FALSE(host.DialogViews.empty());
    EXPECT_EQ(host.DialogViews[0].DistanceText, "5");
    ExpectThreshold(5.0f);
}

// Each way out that cancels leaves the distance alone; the run that follows
// with a dialog that cannot open goes on with the distance in force.
TEST_F(ParametersDialogTest, CancelEscapeAndCloseBoxLeaveTheDistanceUntouched) {
    const struct {
        const char* Name;
        DialogAction Cancel;
    } cases[] = {
        {"Cancel button", dialog::ClickCancel()},
        {"Escape", dialog::PressEscape()},
        {"close box", dialog::CloseBox()},
    };
    ASSERT_EQ(Run({dialog::TypeDistance("40"), dialog::ClickOk()}), 1);
    ExpectThreshold(40.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_EQ(Run({dialog::TypeDistance("500"), c.Cancel}), 1);
        ExpectCancelled();
    }
    host.BlockDialogCreation = true;
    ASSERT_EQ(Run({}), 1);
    EXPECT_EQ(host.DialogsSeen, 0);
    ExpectThreshold(40.0f);
}

TEST_F(ParametersDialogTest, CommandsWithANotificationCodeDoNothing) {
    ASSERT_EQ(Run({dialog::SendCommand(MAKEWPARAM(IDOK, 1)), dialog::SendCommand(MAKEWPARAM(IDC_DIALOG_CANCEL, 1)),
                   dialog::SendCommand(MAKEWPARAM(IDCANCEL, 1)), dialog::SendCommand(MAKEWPARAM(IDC_MIDDLE_POINT, 1)),
                   dialog::SendCommand(MAKEWPARAM(IDC_DISTANCE, EN_CHANGE)), dialog::SendCommand(3),
                   dialog::Snapshot(), dialog::ClickCancel()}),
              1);
    ExpectCancelled();
    ASSERT_EQ(host.DialogViews.size(), 8u);
    EXPECT_TRUE(host.DialogViews[6].Visible);
    // MiddlePoint was not flipped by the notification of the check box.
    ASSERT_EQ(Run({dialog::ClickOk()}), 1);
    ExpectThreshold(5.0f);
    EXPECT_TRUE(KeptVerticesMoved(host));
}

TEST_F(ParametersDialogTest, ADialogThatCannotOpenLetsTheRunGoOnWithTheCurrentSettings) {
    host.BlockDialogCreation = true;
    ASSERT_EQ(Run({}), 1);
    EXPECT_EQ(host.DialogsSeen, 0);
    ExpectThreshold(5.0f);
    EXPECT_TRUE(KeptVerticesMoved(host));
    ExpectBox(host, "Result: 7 points deleted", "Plugin", MB_ICONINFORMATION);
}

}  // namespace
}  // namespace test_host
