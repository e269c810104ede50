/*
 * Checks the one-line text that reports a run, and the distance figure shown in it. A table of
 * distance texts goes through EffectiveDistance and the answers are compared as text. The other
 * tests take a fresh copy of one sample record, change a few fields and compare what FormatSummary
 * writes, either the full line or just the part that the change affects.
 */
#include <gtest/gtest.h>

#include <string>

#include "run_summary.h"

namespace {

struct DistanceCase {
    const char* Name;
    const char* Text;
    // Compared as text, so "2" and "2.0" would count as different.
    const char* Effective;
};

class EffectiveDistanceTest : public testing::TestWithParam<DistanceCase> {};

// The figures the summary shows are the module's rule, not a reading of the
// text as a decimal number.
TEST_P(EffectiveDistanceTest, IsTheModulesReadingOfTheText) {
    EXPECT_EQ(EffectiveDistance(GetParam().Text), GetParam().Effective);
}

// The expected values fit a whole-number reading held between 0.1 and 500: "0.5" reads as 0 and is
// raised to 0.1. 4294967297 is 2^32 + 1, so 32 bits keep 1; a reading without the wrap would give
// 500.
INSTANTIATE_TEST_SUITE_P(DialogRule, EffectiveDistanceTest,
                         testing::Values(DistanceCase{"DialogDefault", "5", "5"},
                                         DistanceCase{"FractionBelowOne", "0.5", "0.1"},
                                         DistanceCase{"FractionCutToWhole", "2.5", "2"},
                                         DistanceCase{"WrapsAtTwoToThe32", "4294967297", "1"},
                                         DistanceCase{"AboveFiveHundred", "750", "500"},
                                         DistanceCase{"NotANumber", "abc", "0.1"},
                                         DistanceCase{"Empty", "", "0.1"},
                                         DistanceCase{"LeadingSpaceAndSign", "  +40", "40"},
                                         DistanceCase{"Negative", "-3", "0.1"}),
                         [](const testing::TestParamInfo<DistanceCase>& info) { return info.param.Name; });

FileSummary Welded() {
    FileSummary s;
    s.Name = "cube.stl";
    s.DistanceText = "0.5";
    s.MiddlePoint = false;
    s.VerticesBefore = 36;
    s.VerticesAfter = 8;
    s.FacesBefore = 12;
    s.FacesAfter = 10;
    s.PolygonsSplit = 3;
    s.LinksBefore = 36;
    s.LinksAfter = 8;
    // Equal to Dropped, so no collapsed face stays and the line has no "joined corners" note.
    s.Collapsed = 2;
    s.Dropped = 2;
    // In seconds; the line shows it as 1.250 ms.
    s.MergeSeconds = 0.00125;
    s.Result = 1;
    return s;
}

TEST(SummaryLine, NamesTheTextTheDistanceAndEveryCount) {
    EXPECT_EQ(FormatSummary(Welded()),
              "summary: cube.stl: distance \"0.5\" -> 0.1, Middle point off; vertices 36 -> 8, faces 12 -> 10, "
              "polygons split 3, bound records 36 -> 8, faces dropped 2; merge 1.250 ms, ExecFunction 1");
}

TEST(SummaryLine, CollapsedFacesThatStayAreCounted) {
    FileSummary s = Welded();
    // 5 collapsed less 3 dropped leaves the 2 that the note must show.
    s.Collapsed = 5;
    s.FacesAfter = 9;
    s.Dropped = 3;
    EXPECT_NE(FormatSummary(s).find("faces 12 -> 9 (2 with joined corners), "), std::string::npos) << FormatSummary(s);
    s.Dropped = 0;
    s.FacesAfter = 12;
    EXPECT_NE(FormatSummary(s).find("faces 12 -> 12 (5 with joined corners), "), std::string::npos)
        << FormatSummary(s);
}

TEST(SummaryLine, RunsThatDidNotWeldSayWhy) {
    FileSummary s = Welded();
    s.Cancelled = true;
    s.MergeSeconds = -1;
    s.Result = 1;
    // rfind with position 0 can match only at the start, so 0 means that the line begins with this
    // text.
    EXPECT_EQ(FormatSummary(s).rfind("summary: cube.stl: dialog cancelled; vertices 36 -> 8", 0), 0u) << FormatSummary(s);
    EXPECT_NE(FormatSummary(s).find("; nothing handed back, ExecFunction 1"), std::string::npos) << FormatSummary(s);

    s = Welded();
    // The sample's "0.5" and Middle point are still set, but must not be shown as the settings
    // used.
    s.SettingsKnown = false;
    EXPECT_EQ(FormatSummary(s).rfind("summary: cube.stl: settings as answered in the dialog; vertices", 0), 0u)
        << FormatSummary(s);

    s = Welded();
    s.ByHand = true;
    s.DistanceText = "7";
    s.MiddlePoint = true;
    EXPECT_EQ(FormatSummary(s).rfind(
                  "summary: cube.stl: distance \"7\" -> 7, Middle point on (answered in the dialog); vertices", 0),
              0u)
        << FormatSummary(s);

    s = Welded();
    // The merge time and result are still set here too; the full comparison proves that both are
    // left out.
    s.Welded = false;
    EXPECT_EQ(FormatSummary(s),
              "summary: cube.stl: weld skipped (--no-weld); vertices 36 -> 8, faces 12 -> 10, polygons split 3, "
              "bound records 36 -> 8, faces dropped 2");
}

}  // namespace
