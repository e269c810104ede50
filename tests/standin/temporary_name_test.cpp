/*
 * Checks the naming of temporary files, the pauses between rename attempts and the exit code of a
 * batch. The name tests build a name from an output name and a 64-bit number, then ask the
 * recogniser whether it belongs to that output, so builder and recogniser have to change together.
 * The retry test walks the delays until the first 0, and the last table combines the exit code so
 * far with that of the next file.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "exit_codes.h"
#include "temporary_name.h"

namespace {

TEST(TemporaryNames, NameTheirOutputAndCarryAllSixtyFourRandomBits) {
    // The number is padded to 16 lower-case hex digits, so 0xff gets 14 leading zeros and the
    // name's length depends only on the output's.
    EXPECT_EQ(TemporaryNameFor(L"out.obj", 0xff), L".out.obj.cnp-00000000000000ff.tmp");
    EXPECT_EQ(TemporaryNameFor(L"out.obj", 0xfedcba9876543210ull), L".out.obj.cnp-fedcba9876543210.tmp");
    // Names that differ only in the high bits: a name from 32 bits (a
    // process id and a count) would repeat here.
    EXPECT_NE(TemporaryNameFor(L"out.obj", 1), TemporaryNameFor(L"out.obj", 1 | (1ull << 63)));
    EXPECT_NE(TemporaryNameFor(L"a.obj", 7), TemporaryNameFor(L"b.obj", 7));
}

TEST(TemporaryNames, EveryNameGivenIsRecognisedForItsOutputOnly) {
    for (const uint64_t random : {0ull, 1ull, 0x8000000000000000ull, 0xffffffffffffffffull, 0x0123456789abcdefull}) {
        const std::wstring name = TemporaryNameFor(L"Mesh file.ply", random);
        EXPECT_TRUE(IsTemporaryNameOf(name, L"Mesh file.ply"));
        // The output name must match in full: one character missing at the end, or at the start as
        // in the next check, makes it another output's file.
        EXPECT_FALSE(IsTemporaryNameOf(name, L"Mesh file.pl"));
        EXPECT_FALSE(IsTemporaryNameOf(name, L"esh file.ply"));
    }
    // The star stands in place of the digits, so this pattern also fits
    // ".out.obj.cnp-notours.tmp", which the recogniser refuses in the table below. A pattern match
    // alone does not prove that a file is ours.
    EXPECT_EQ(TemporaryPatternFor(L"out.obj"), L".out.obj.cnp-*.tmp");
}

struct Candidate {
    const char* Name;
    std::wstring Text;
};

// GoogleTest finds this by argument lookup and prints the case's name in place of the raw bytes of
// the struct.
void PrintTo(const Candidate& c, std::ostream* os) { *os << c.Name; }

class NotATemporaryOfOutObj : public testing::TestWithParam<Candidate> {};

// Names that the clean-up of stale temporary files must leave alone: it
// removes only what a run of this program made for this output.
TEST_P(NotATemporaryOfOutObj, IsNotTakenForOne) {
    EXPECT_FALSE(IsTemporaryNameOf(GetParam().Text, L"out.obj"));
}

// FifteenDigits and SeventeenDigits sit on both sides of the one accepted length, 16. The
// upper-case case is refused because the builder writes lower case only.
INSTANTIATE_TEST_SUITE_P(
    TemporaryNames, NotATemporaryOfOutObj,
    testing::Values(Candidate{"TheOutputItself", L"out.obj"},
                    Candidate{"OldProcessIdNaming", L".out.obj.264-1.tmp"},
                    Candidate{"AnotherOutputs", L".other.obj.cnp-00000000000000ff.tmp"},
                    Candidate{"UpperCaseDigits", L".out.obj.cnp-00000000000000FF.tmp"},
                    Candidate{"FifteenDigits", L".out.obj.cnp-0000000000000ff.tmp"},
                    Candidate{"SeventeenDigits", L".out.obj.cnp-000000000000000ff.tmp"},
                    Candidate{"NotHex", L".out.obj.cnp-00000000000000fg.tmp"},
                    Candidate{"NoLeadingDot", L"out.obj.cnp-00000000000000ff.tmp"},
                    Candidate{"AnotherSuffix", L".out.obj.cnp-00000000000000ff.tmq"},
                    Candidate{"SomethingAfter", L".out.obj.cnp-00000000000000ff.tmp~"},
                    Candidate{"AnotherMarker", L".out.obj.cnq-00000000000000ff.tmp"},
                    Candidate{"NotHexAtAll", L".out.obj.cnp-notours.tmp"}),
    [](const testing::TestParamInfo<Candidate>& info) { return info.param.Name; });

TEST(RenameRetries, WaitLongerEachTimeForAboutTwoSecondsInAll) {
    unsigned total = 0;
    unsigned previous = 0;
    unsigned attempt = 1;
    // A delay of 0 means no further retry, so the loop relies on the delays reaching 0. Afterwards
    // attempt is the first number without a delay.
    for (; RenameRetryDelayMs(attempt) != 0; ++attempt) {
        // Equal neighbouring delays pass; only a shorter one fails.
        EXPECT_GE(RenameRetryDelayMs(attempt), previous) << attempt;
        previous = RenameRetryDelayMs(attempt);
        total += previous;
    }
    // Above 5 means that attempts 1 to 5 each had a delay.
    EXPECT_GT(attempt, 5u) << "a few quick retries first";
    EXPECT_GE(total, 1500u);
    EXPECT_LE(total, 3000u);
    EXPECT_EQ(RenameRetryDelayMs(0), 0u);
    // Past the end the answer stays 0, so a caller that counts on does not start waiting again.
    EXPECT_EQ(RenameRetryDelayMs(attempt + 100), 0u);
}

struct Batch {
    const char* Name;
    int SoFar;
    int File;
    int Expected;
};

void PrintTo(const Batch& b, std::ostream* os) { *os << b.Name; }

class BatchExitCode : public testing::TestWithParam<Batch> {};

TEST_P(BatchExitCode, IsTheFirstFailures) {
    EXPECT_EQ(standin::FirstFailure(GetParam().SoFar, GetParam().File), GetParam().Expected);
}

// A later success must not clear an earlier failure, and a later failure must not replace it: bad
// mesh followed by cannot write stays bad mesh.
INSTANTIATE_TEST_SUITE_P(
    ExitCodes, BatchExitCode,
    testing::Values(Batch{"AllWell", standin::kExitOk, standin::kExitOk, standin::kExitOk},
                    Batch{"FirstFailure", standin::kExitOk, standin::kExitBadMesh, standin::kExitBadMesh},
                    Batch{"LaterFailureOfAnotherKind", standin::kExitBadMesh, standin::kExitCannotWrite,
                          standin::kExitBadMesh},
                    Batch{"LaterSuccess", standin::kExitCannotWrite, standin::kExitOk, standin::kExitCannotWrite}),
    [](const testing::TestParamInfo<Batch>& info) { return info.param.Name; });

}  // namespace
