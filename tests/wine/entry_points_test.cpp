// The module's exports as the modeller sees them: resolution by name and by
// number, kind, texts in both languages, the language latch, the reply entry
// point, and the mode check at the start of the command.
#include <gtest/gtest.h>

#include <string>

#include "expected_russian_texts.h"
#include "host_expectations.h"

namespace test_host {
namespace {

const char kEnglishDescription[] = "Near points connection.\nAutor : Vornel\nKELDRITH";
const char kEnglishLabel[] = "Connect near points";
const char kEnglishWrongMode[] = "Translate program in mode of spots and select some points!";

using EntryPointsTest = HostTest;

// Compares two tables of the same six functions, one looked up by name and one by ordinal. The
// number after each @ is the ordinal that callers may bind to, so reordering the exports would
// break them.
TEST_F(EntryPointsTest, ExportsResolveByNameAndByOrdinalToTheSameFunctions) {
    const PluginExports& by_name = host.Exports();
    const PluginExports& by_number = host.ExportsByOrdinal();
    const struct {
        const char* Name;
        const void* ByName;
        const void* ByNumber;
    } exports[] = {
        {"GetType @1", reinterpret_cast<const void*>(by_name.GetType), reinterpret_cast<const void*>(by_number.GetType)},
        {"ReturnLabel @2", reinterpret_cast<const void*>(by_name.ReturnLabel), reinterpret_cast<const void*>(by_number.ReturnLabel)},
        {"InitWindow @3", reinterpret_cast<const void*>(by_name.InitWindow), reinterpret_cast<const void*>(by_number.InitWindow)},
        {"ExecFunction @4", reinterpret_cast<const void*>(by_name.ExecFunction), reinterpret_cast<const void*>(by_number.ExecFunction)},
        {"GetInfo @5", reinterpret_cast<const void*>(by_name.GetInfo), reinterpret_cast<const void*>(by_number.GetInfo)},
        {"ReturnData @6", reinterpret_cast<const void*>(by_name.ReturnData), reinterpret_cast<const void*>(by_number.ReturnData)},
    };
    for (const auto& e : exports) {
        // Checked first because two failed lookups would both be null and compare as equal.
        EXPECT_NE(e.ByName, nullptr) << e.Name;
        EXPECT_EQ(e.ByName, e.ByNumber) << e.Name;
    }
    // MAKEINTRESOURCEA passes an ordinal in place of a name; a null result shows that there is no
    // export number 7.
    EXPECT_EQ(GetProcAddress(GetModuleHandleA(kModuleFileName), MAKEINTRESOURCEA(7)), nullptr);
}

// The results the modeller relies on that do not depend on any state.
TEST_F(EntryPointsTest, FixedResultsOfTheEntryPoints) {
    // The lambdas capture nothing, so they convert to plain function pointers and take the host as
    // an argument.
    const struct {
        const char* Call;
        int32_t (*Make)(TestHost&);
        int32_t Expected;
    } cases[] = {
        {"GetType(): a mesh-editing module", [](TestHost& h) { return h.Exports().GetType(); }, 3},
        {"InitWindow(host window)", [](TestHost& h) { return h.Exports().InitWindow(h.Window()); }, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.Make(host), c.Expected) << c.Call;
    }
}

// Only 0 selects the Russian texts here; 1, 7 and -1 all give English, so the argument acts as a
// zero test and not as a list of known languages.
TEST_F(EntryPointsTest, TextsFollowTheirOwnLanguageArgument) {
    const struct {
        const char* What;
        TextFunction Function;
        int32_t Language;
        std::string Expected;
    } cases[] = {
        {"GetInfo", host.Exports().GetInfo, 1, kEnglishDescription},
        {"GetInfo", host.Exports().GetInfo, 7, kEnglishDescription},
        {"GetInfo", host.Exports().GetInfo, -1, kEnglishDescription},
        {"GetInfo", host.Exports().GetInfo, 0, kExpectedDescription},
        {"ReturnLabel", host.Exports().ReturnLabel, 1, kEnglishLabel},
        {"ReturnLabel", host.Exports().ReturnLabel, 7, kEnglishLabel},
        {"ReturnLabel", host.Exports().ReturnLabel, 0, kExpectedLabel},
    };
    for (const auto& c : cases) {
        const char* text = c.Function(c.Language);
        // Must stop the test on null, since building a std::string from a null pointer is
        // undefined.
        ASSERT_NE(text, nullptr) << c.What << "(" << c.Language << ")";
        EXPECT_EQ(std::string(text), c.Expected) << c.What << "(" << c.Language << ")";
    }
}

// The wrong-mode box is in the language of the latest ReturnLabel; GetInfo
// never changes it. Before any ReturnLabel the language is Russian.
TEST_F(EntryPointsTest, WrongModeBoxFollowsTheLatchedLabelLanguage) {
    const struct {
        const char* Steps;
        void (*Prepare)(const PluginExports&);
        std::string Expected;
    } cases[] = {
        {"no ReturnLabel", [](const PluginExports&) {}, kExpectedWrongMode},
        {"ReturnLabel(0)", [](const PluginExports& e) { e.ReturnLabel(0); }, kExpectedWrongMode},
        {"ReturnLabel(1)", [](const PluginExports& e) { e.ReturnLabel(1); }, kEnglishWrongMode},
        {"ReturnLabel(7)", [](const PluginExports& e) { e.ReturnLabel(7); }, kEnglishWrongMode},
        {"ReturnLabel(0), GetInfo(1)", [](const PluginExports& e) { e.ReturnLabel(0); e.GetInfo(1); },
         kExpectedWrongMode},
        {"ReturnLabel(1), GetInfo(0)", [](const PluginExports& e) { e.ReturnLabel(1); e.GetInfo(0); },
         kEnglishWrongMode},
        {"ReturnLabel(1), ReturnLabel(0)", [](const PluginExports& e) { e.ReturnLabel(1); e.ReturnLabel(0); },
         kExpectedWrongMode},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Steps);
        // The language outlives a call, so each case starts from a newly loaded module. Otherwise
        // the first case would not see the initial language, and later ones could pass on what an
        // earlier case had set.
        host.Reload();
        ASSERT_TRUE(host.Loaded() && host.LoadError().empty()) << host.LoadError();
        c.Prepare(host.Exports());
        // Needed again after the reload: without it the command fails at the mode query and never
        // gets to the wrong-mode box.
        host.Exports().InitWindow(host.Window());
        // Any mode other than 1 would do; it only has to bring up the box whose language is being
        // checked.
        host.ModeValue = 2;
        EXPECT_EQ(host.Exec(), 0);
        ExpectBox(host, c.Expected, "Plugin", MB_ICONERROR);
        ExpectCleanEnding(host);
    }
}

TEST_F(EntryPointsTest, OnlyModeOneIsThePointsMode) {
    host.Attach(1);
    // Two vertices at the same place, so a run that wrongly got past the mode check would have
    // something to join.
    host.Mesh.Vertices = {Vertex(0, 0, 0), Vertex(0, 0, 0)};
    host.Mesh.Faces = {Face(0, 1, 1)};
    // 0x10001 has 1 in its low 16 bits, so it would pass if the mode were cut to 16 bits; 101 is
    // the number of the query itself, which must not be mistaken for the answer.
    for (int32_t mode : {0, 2, -1, 101, 0x10001}) {
        SCOPED_TRACE(mode);
        host.ModeValue = mode;
        EXPECT_EQ(host.Exec(), 0);
        // The mode query is the only message, so a refused run ends before it asks the host for
        // anything else.
        ASSERT_EQ(host.Messages.size(), 1u);
        EXPECT_EQ(host.Messages[0].Message, HM_QUERY_STATE);
        EXPECT_EQ(host.Messages[0].WParam, 101u);
        EXPECT_EQ(host.Messages[0].LParam, 0);
        EXPECT_EQ(host.DialogsSeen, 0);
        ExpectBox(host, kEnglishWrongMode, "Plugin", MB_ICONERROR);
        EXPECT_TRUE(SameBytes(host.Mesh, host.MeshBeforeExec));
    }
    // The same host then runs in mode 1, which shows that the refusals left nothing behind.
    // Cancelling the dialog still returns 1, while a wrong mode returns 0.
    host.ModeValue = 1;
    host.DialogScript = {dialog::ClickCancel()};
    EXPECT_EQ(host.Exec(), 1);
    EXPECT_EQ(host.DialogsSeen, 1);
}

TEST_F(EntryPointsTest, ReturnDataKeepsOnlyTheLatestPairAndTheModeCountIsIgnored) {
    int32_t dummy = 0;
    // Replies outside a running command are accepted as well, even a null pointer with a negative
    // count, and the result is 1 both times.
    EXPECT_EQ(host.Exports().ReturnData(&dummy, 3), 1);
    EXPECT_EQ(host.Exports().ReturnData(nullptr, -1), 1);

    host.Attach(1);
    // Taking the first reply would mean mode 0 and a refusal, so reaching the dialog proves that
    // the later reply replaced it.
    host.ModeReplyTwice = true;  // first a pointer to mode 0, then the true mode
    host.ModeCount = -5;
    host.DialogScript = {dialog::ClickCancel()};
    EXPECT_EQ(host.Exec(), 1);
    EXPECT_EQ(host.DialogsSeen, 1);
    // No wrong-mode or failure box appeared, so neither the first reply nor the negative count was
    // acted on.
    EXPECT_TRUE(host.Boxes.empty());
}

TEST_F(EntryPointsTest, ExecFunctionBeforeInitWindowFailsAtTheModeQuery) {
    // Sets the language of the box without giving the module a window, which is the one step left
    // out here.
    host.Exports().ReturnLabel(1);
    EXPECT_EQ(host.Exec(), 0);
    // The host received no message at all, so the query failed before reaching it, and the user
    // sees a failure box instead of the wrong-mode text.
    EXPECT_TRUE(host.Messages.empty());
    ExpectFailureBox(host);
}

}  // namespace
}  // namespace test_host
