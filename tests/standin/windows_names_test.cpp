/*
 * Checks which paths are refused because Windows could not use them, and with what explanation.
 * One table runs every path through both the general check and the output check, which must agree
 * on it. The tests after it cover what differs for outputs, a length limit that leaves room for
 * the temporary file, and the hint about backslashes. An empty string from any of these functions
 * means that there is nothing to report.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "windows_names.h"

namespace {

struct NameCase {
    const char* Name;
    std::string Path;
    const char* Reason;  // a part of the reason; empty: the name can be used
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.Name; }

class WindowsNames : public testing::TestWithParam<NameCase> {};

// Names a Linux file may have that a Windows program cannot use as given,
// beside names that look alike and can be used. Inputs and outputs alike.
TEST_P(WindowsNames, AreRefusedWithTheirReason) {
    const NameCase& c = GetParam();
    for (const std::string& problem : {WindowsNameProblem(c.Path), OutputNameProblem(c.Path)}) {
        // Needs its own branch: find with an empty text succeeds on any string, so the check below
        // would accept a refusal of a usable name.
        if (*c.Reason == '\0') {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_NE(problem.find(c.Reason), std::string::npos) << problem;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Parts, WindowsNames,
    testing::Values(
        NameCase{"Aux", "aux.stl", "\"aux.stl\": AUX is a device name that Windows reserves"},
        NameCase{"NulUpperCase", "NUL.obj", "NUL is a device name"},
        NameCase{"Con", "con.obj", "CON is a device name"},
        NameCase{"Com1", "com1.obj", "COM1 is a device name"},
        NameCase{"Lpt9WithoutExtension", "lpt9", "LPT9 is a device name"},
        NameCase{"ConWithTwoExtensions", "con.tar.obj", "CON is a device name"},
        NameCase{"AuxWithSpaceBeforeTheDot", "aux .stl", "AUX is a device name"},
        NameCase{"DeviceAsAFolder", "meshes/prn/cube.stl", "\"prn\": PRN is a device name"},
        NameCase{"QuestionMark", "a?b.stl", "\"a?b.stl\" holds ?, which Windows file names cannot hold"},
        NameCase{"Star", "a*b.stl", "holds *"},
        NameCase{"Quote", "a\"b.stl", "holds \""},
        NameCase{"Bar", "a|b.stl", "holds |"},
        NameCase{"Less", "a<b.stl", "holds <"},
        NameCase{"Greater", "a>b.stl", "holds >"},
        NameCase{"Colon", "Z:\\meshes\\a:b.stl", "holds :"},
        NameCase{"Tab", "a\tb.stl", "holds a tab"},
        NameCase{"TrailingSpace", "cube.stl ", "\"cube.stl \" ends in a space, which Windows drops"},
        NameCase{"TrailingDot", "cube.stl.", "ends in a dot"},
        NameCase{"BadFolder", "my|meshes\\cube.stl", "\"my|meshes\" holds |"},
        // Names that merely look alike.
        NameCase{"DeviceNameInsideAWord", "auxiliary.stl", ""},
        NameCase{"Com0", "com0.obj", ""},
        NameCase{"Com10", "com10.obj", ""},
        NameCase{"DeviceNameAfterTheDot", "cube.aux", ""},
        NameCase{"SpaceInside", "my cube.stl", ""},
        NameCase{"DriveAndParent", "C:\\meshes\\..\\cube.stl", ""},
        NameCase{"UnixSeparatorsAndDot", "./meshes/cube.stl", ""},
        NameCase{"TrailingSeparator", "welded/", ""},
        NameCase{"LiteralPrefix", "\\\\?\\C:\\odd name.", ""},
        NameCase{"NonAscii", "кубик.stl", ""}),
    [](const testing::TestParamInfo<NameCase>& info) { return info.param.Name; });

// The temporary file beside an output is 26 bytes longer than its name, and
// a Linux file name holds at most 255 bytes.
TEST(OutputNames, LongerThanTheirTemporaryFileAllowsAreRefused) {
    // 229 + 26 = 255, the longest that fits. The 26 are a leading dot, ".cnp-" (5), 16 digits and
    // ".tmp" (4), so a change to the temporary name's form moves this limit.
    const std::string fits(229, 'x');
    // The folder "out/" does not count towards the length.
    EXPECT_EQ(OutputNameProblem("out/" + fits), "");
    const std::string problem = OutputNameProblem("out/" + fits + "y");
    EXPECT_NE(problem.find("230 bytes long: its temporary file"), std::string::npos) << problem;
    EXPECT_NE(problem.find("would need 256, more than the 255"), std::string::npos) << problem;
    EXPECT_NE(problem.find("give at most 229 bytes"), std::string::npos) << problem;
    // Here the name itself is over the limit, so the reason names its own length and not the
    // temporary file's.
    EXPECT_NE(OutputNameProblem(std::string(256, 'x')).find("256 bytes long, more than the 255"), std::string::npos);
    // Bytes, not characters: 115 Cyrillic letters are 230 bytes.
    std::string cyrillic;
    for (int k = 0; k < 115; ++k) cyrillic += "ж";
    EXPECT_NE(OutputNameProblem(cyrillic).find("230 bytes long"), std::string::npos);
    EXPECT_EQ(WindowsNameProblem(std::string(300, 'x')), "") << "inputs are not written beside";
}

TEST(OutputNames, BackslashHintOnlyWhereOneIsTyped) {
    EXPECT_EQ(BackslashHint("meshes/cube.stl"), "");
    // The C++ literal holds a single backslash, and one is enough to bring up the hint.
    EXPECT_NE(BackslashHint("a\\b.stl").find("a backslash separates folders"), std::string::npos);
}

}  // namespace
