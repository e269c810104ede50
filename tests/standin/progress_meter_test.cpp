/*
 * Checks the exact text a progress meter returns for given byte counts and times. The tests pass
 * the clock in as seconds, so they need no waiting; an empty string means that nothing is to be
 * printed.
 */
#include <gtest/gtest.h>

#include <string>

#include "progress_meter.h"

namespace {

TEST(ProgressMeter, WorkOfUnderASecondShowsNothing) {
    ProgressMeter meter;
    ProgressBegin(&meter, "reading a.stl", 10.0);
    EXPECT_EQ(ProgressUpdate(&meter, 1, 4, 10.2), "");
    EXPECT_EQ(ProgressUpdate(&meter, 3, 4, 10.99), "");
    EXPECT_EQ(ProgressEnd(&meter, 4), "");
}

TEST(ProgressMeter, LongWorkRewritesOneLineAtMostFiveTimesASecondAndEndsIt) {
    ProgressMeter meter;
    ProgressBegin(&meter, "writing b.ply", 0.0);
    EXPECT_EQ(ProgressUpdate(&meter, 12300000, 29000000, 1.5), "\rwriting b.ply: 42% (12.3 of 29.0 MB)");
    // Only 0.1 s after the last line shown, so nothing; the next call comes 0.21 s after that line
    // and prints.
    EXPECT_EQ(ProgressUpdate(&meter, 13000000, 29000000, 1.6), "");
    EXPECT_EQ(ProgressUpdate(&meter, 14500000, 29000000, 1.71), "\rwriting b.ply: 50% (14.5 of 29.0 MB)");
    // An estimated total that the work outgrows never reads above 100%.
    EXPECT_EQ(ProgressUpdate(&meter, 30000000, 29000000, 2.0), "\rwriting b.ply: 100% (29.0 of 29.0 MB)");
    const std::string end = ProgressEnd(&meter, 30000000);
    // The done text is 8 characters shorter than the 100% line it overwrites, so spaces must cover
    // the leftovers.
    EXPECT_EQ(end.substr(0, 34), "\rwriting b.ply: done (30.0 MB)    ");
    EXPECT_EQ(end.back(), '\n');
    EXPECT_EQ(ProgressEnd(&meter, 30000000), "") << "the line is ended once";
}

TEST(ProgressMeter, UnknownTotalShowsTheBytesDone) {
    ProgressMeter meter;
    ProgressBegin(&meter, "reading c.obj", 0.0);
    EXPECT_EQ(ProgressUpdate(&meter, 2500000, 0, 3.0), "\rreading c.obj: 2.5 MB");
}

}  // namespace
