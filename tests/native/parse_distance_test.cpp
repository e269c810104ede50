/*
 * Pins how distance text becomes a merge threshold: a leading whole number is read from at most 19
 * bytes with 32-bit wraparound, results below 1 give 0.1 and results above 500 give 500. A table
 * drives the main test, and single tests add null input, the range of results and the starting
 * settings. Those settings are globals, so the last test holds only while nothing earlier in the
 * process changes them.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "merge_settings.h"

namespace {

struct ParseCase {
    const char* Name;
    std::string Text;
    float Expected;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.Name; }

class ParseDistanceTextTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseDistanceTextTest, ReadsLeadingWholeNumberAndClamps) {
    const ParseCase& c = GetParam();
    EXPECT_EQ(ParseDistanceText(c.Text.c_str()), c.Expected) << "text: \"" << c.Text << "\"";
}

// The high-byte rows split their literals where a digit follows, because "\xA05" would be read as
// one hex escape. In the last row, seventeen zeros and 42 fill the 19 bytes; uncut, 42999 would
// clamp to 500.
const ParseCase kCases[] = {
    {"Empty", "", 0.1f},
    {"Zero", "0", 0.1f},
    {"Negative", "-3", 0.1f},
    {"DecimalPointEndsNumber", "0.5", 0.1f},
    {"FractionTruncated", "12.9", 12.0f},
    {"ExplicitPlus", "+7", 7.0f},
    {"LeadingSpacesTrailingLetters", "  12abc", 12.0f},
    {"AllWhiteSpaceKinds", " \t\n\v\f\r9", 9.0f},
    {"Upper", "500", 500.0f},
    {"AboveUpper", "501", 500.0f},
    {"Exponent", "1e3", 1.0f},
    {"Letters", "abc", 0.1f},
    {"One", "1", 1.0f},
    {"SignWithoutDigits", "-", 0.1f},
    {"SpaceBetweenSignAndDigits", "+ 5", 0.1f},
    {"DoubleSign", "--5", 0.1f},
    {"LeadingZeros", "0007", 7.0f},
    {"HighByteIsNotSpace", "\xA0" "5", 0.1f},
    {"HighByteEndsDigits", "4\xB9", 4.0f},
    {"NegativeZero", "-0", 0.1f},
    // 2^32 + 5 wraps to 5.
    {"WrapsModulo2To32", "4294967301", 5.0f},
    // 3 * 10^9 wraps to a negative 32-bit value.
    {"WrapsToNegative", "3000000000", 0.1f},
    // -(2^32 - 7) wraps to 7.
    {"NegatedWrap", "-4294967289", 7.0f},
    {"Int32MaxClamps", "2147483647", 500.0f},
    {"Int32MinIsNegative", "-2147483648", 0.1f},
    // Only the first 19 bytes count: 19 spaces hide the digit.
    {"DigitAfter19BytesIgnored", std::string(19, ' ') + "8", 0.1f},
    {"DigitAt19thByteCounts", std::string(18, ' ') + "8", 8.0f},
    {"LongDigitRunCutAt19", "0000000000000000042999", 42.0f},
};

INSTANTIATE_TEST_SUITE_P(Texts, ParseDistanceTextTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.Name); });

TEST(ParseDistanceText, NullReadsAsEmpty) { EXPECT_EQ(ParseDistanceText(nullptr), 0.1f); }

TEST(ParseDistanceText, ResultIsAlwaysPointOneOrWholeNumberUpTo500) {
    // Every prefix of digits and signs that a user might type.
    const char* texts[] = {"", "-", "+", "0", "1", "99", "499", "500", "501", "65536", "99999999999999"};
    // The longest text wraps to 276447231 and so clamps to 500. Comparing d with its integer cast
    // rejects fractions other than 0.1.
    for (const char* t : texts) {
        const float d = ParseDistanceText(t);
        EXPECT_TRUE(d == 0.1f || (d >= 1.0f && d <= 500.0f && d == float(int(d)))) << t << " -> " << d;
    }
}

TEST(MergeSettings, StartWithDefaults) {
    EXPECT_EQ(g_MergeSettings.Distance, 5.0f);
    EXPECT_EQ(g_MergeSettings.MiddlePoint, 1);
    EXPECT_STREQ(DistanceText, "5");
    EXPECT_EQ(ParseDistanceText(DistanceText), 5.0f);
}

}  // namespace
