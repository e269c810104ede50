// Native tests of the stand-in's platform-free parts, here its command line: the
// options, their defaults (the dialog's own) and the errors a wrong line gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin_options.h"

namespace {

// Only a mesh is given, so every other field checked here must come from the defaults. ASSERT_TRUE
// ends the test when parsing fails, since the fields would then mean nothing, and prints the
// parser's message.
TEST(StandInOptions, DefaultsAreTheDialogsOwn) {
    StandInOptions o;
    std::string error;
    ASSERT_TRUE(ParseStandInOptions({"mesh.stl"}, &o, &error)) << error;
    EXPECT_EQ(o.Meshes, std::vector<std::string>{"mesh.stl"});
    // The distance stays text, because turning it into a number follows the module's own rule
    // rather than a decimal reading.
    EXPECT_EQ(o.DistanceText, "5");
    EXPECT_EQ(o.MiddlePoint, 1);
    EXPECT_FALSE(o.Interactive);
    EXPECT_FALSE(o.Cancel);
    EXPECT_FALSE(o.Overwrite);
    EXPECT_FALSE(o.DropDegenerate);
    EXPECT_FALSE(o.NoWeld);
    EXPECT_TRUE(o.QuietBoxes) << "nobody is at the desk to close a box";
    EXPECT_EQ(o.Mode, 1);
    EXPECT_EQ(o.Language, 1);
}

// Meshes and options are mixed on purpose: --out-dir must take just "out" and leave b.obj as a
// mesh, while --drop-degenerate takes no value and must not swallow c.ply.
TEST(StandInOptions, SeveralMeshesWithAnOutputFolder) {
    StandInOptions o;
    std::string error;
    ASSERT_TRUE(ParseStandInOptions({"a.stl", "--out-dir", "out", "b.obj", "--drop-degenerate", "c.ply", "--distance",
                                     "0.5", "--middle-point", "off", "--overwrite"},
                                    &o, &error))
        << error;
    // The meshes keep the order of the command line.
    EXPECT_EQ(o.Meshes, (std::vector<std::string>{"a.stl", "b.obj", "c.ply"}));
    EXPECT_EQ(o.OutDir, "out");
    EXPECT_TRUE(o.DropDegenerate);
    EXPECT_TRUE(o.Overwrite);
    EXPECT_EQ(o.DistanceText, "0.5");
    EXPECT_EQ(o.MiddlePoint, 0);
}

// The option changes two fields: it also turns off QuietBoxes, which is on by default.
TEST(StandInOptions, InteractiveLeavesBoxesToThePerson) {
    StandInOptions o;
    std::string error;
    ASSERT_TRUE(ParseStandInOptions({"--interactive", "m.obj"}, &o, &error)) << error;
    EXPECT_TRUE(o.Interactive);
    EXPECT_FALSE(o.QuietBoxes);
}

// Without --help, a line that names no mesh is refused, as the NoMesh case below shows.
TEST(StandInOptions, HelpNeedsNoMesh) {
    StandInOptions o;
    std::string error;
    ASSERT_TRUE(ParseStandInOptions({"--help"}, &o, &error)) << error;
    EXPECT_TRUE(o.Help);
    const std::string usage = kStandInUsage;
    // The usage text repeats the distance rule with examples, so a change to that rule or to a
    // default has to be made in the text too.
    for (const char* needle : {"--out-dir", "--overwrite", "--drop-degenerate", "--no-weld", "--interactive",
                               "0.1 .. 500", "\"0.5\" gives 0.1", "\"2.5\" gives 2", "\"4294967297\" gives 1",
                               "PLY", "default \"5\"", "default on"}) {
        EXPECT_NE(usage.find(needle), std::string::npos) << needle;
    }
}

struct RefusedCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits or underscores.
    const char* Name;
    std::vector<std::string> Args;
    const char* Message;  // a part of the error
};

class RefusedCommandLine : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedCommandLine, SaysWhatIsWrong) {
    StandInOptions o;
    std::string error;
    EXPECT_FALSE(ParseStandInOptions(GetParam().Args, &o, &error));
    // Looks for a part of the message, so the words around it may change freely.
    EXPECT_NE(error.find(GetParam().Message), std::string::npos) << error;
}

// Apart from NoMesh, each case names at least one mesh, so the refusal has to come from the
// options. ModeTooLarge passes 2^32, which would turn into 0 if cut to 32 bits; it must be
// refused, whereas a distance text of that size wraps.
INSTANTIATE_TEST_SUITE_P(
    Options, RefusedCommandLine,
    testing::Values(
        RefusedCase{"NoMesh", {"--distance", "3"}, "no mesh file given"},
        RefusedCase{"OneOutputForTwoMeshes", {"a.stl", "b.stl", "-o", "c.stl"}, "use --out-dir DIR for several"},
        RefusedCase{"OutputAndFolder", {"a.stl", "-o", "c.stl", "--out-dir", "d"}, "exclude each other"},
        RefusedCase{"EmptyOutputPath", {"a.stl", "-o", ""}, "-o needs a path"},
        RefusedCase{"OutputWithoutValue", {"a.stl", "-o"}, "-o needs 1 value"},
        RefusedCase{"BoxWithTooFewValues", {"a.stl", "--select-box", "0", "0", "0"}, "--select-box needs 6 values"},
        RefusedCase{"BoxNotANumber", {"a.stl", "--select-box", "0", "0", "0", "1", "x", "1"}, "\"x\" is not a number"},
        RefusedCase{"BoxAndList", {"a.stl", "--select-box", "0", "0", "0", "1", "1", "1", "--select-list", "l"},
                    "exclude each other"},
        RefusedCase{"MiddlePointWord", {"a.stl", "--middle-point", "yes"}, "on or off, not \"yes\""},
        RefusedCase{"ModeNotANumber", {"a.stl", "--mode", "points"}, "--mode takes a whole number"},
        RefusedCase{"ModeTooLarge", {"a.stl", "--mode", "4294967296"}, "--mode takes a whole number"},
        RefusedCase{"Language", {"a.stl", "--language", "de"}, "en or ru"},
        RefusedCase{"BenchZero", {"a.stl", "--bench", "0"}, "from 1 to 1000"},
        RefusedCase{"LiteralWithoutBench", {"a.stl", "--bench-literal"}, "needs --bench"},
        RefusedCase{"InteractiveAndDistance", {"a.stl", "--interactive", "--distance", "2"}, "leaves the dialog to you"},
        RefusedCase{"NoWeldAndDrop", {"a.stl", "--no-weld", "--drop-degenerate"}, "--no-weld runs no plug-in"},
        RefusedCase{"Unknown", {"a.stl", "--verbose"}, "unknown option --verbose"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.Name; });

// The file name is what follows the last slash of either kind. A backslash joins it to the folder
// unless the folder already ends in a slash: "Z:\tmp/" and "c.ply" give "Z:\tmp/c.ply".
TEST(OutputInFolder, TakesTheInputsFileNameWhateverItsSlashes) {
    EXPECT_EQ(OutputInFolder("out", "meshes/a.stl"), "out\\a.stl");
    EXPECT_EQ(OutputInFolder("out\\", "C:\\m\\b.obj"), "out\\b.obj");
    EXPECT_EQ(OutputInFolder("Z:\\tmp/", "c.ply"), "Z:\\tmp/c.ply");
    // An empty folder adds no separator; a leading backslash would point at the root of the drive.
    EXPECT_EQ(OutputInFolder("", "x/y/d.stl"), "d.stl");
}

}  // namespace
