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

// A read is loaded from the disk, then parsed; a write is encoded, then saved.
// The quiet second counts from the start of the whole work, so a slow disk
// read followed by a quick parse still shows, and the line says which part
// is under way; a shorter line covers the longer one before it.
TEST(ProgressMeter, StagesOfOneWorkShareOneLineAndTheQuietSecond) {
    ProgressMeter meter;
    ProgressBegin(&meter, "reading d.stl", 0.0);
    ProgressStage(&meter, "loading");
    EXPECT_EQ(ProgressUpdate(&meter, 10000000, 80000000, 0.5), "");
    const std::string loading = ProgressUpdate(&meter, 60000000, 80000000, 1.2);
    EXPECT_EQ(loading, "\rreading d.stl: loading 75% (60.0 of 80.0 MB)");
    ProgressStage(&meter, "parsing");
    EXPECT_EQ(ProgressUpdate(&meter, 8000000, 80000000, 1.5), "\rreading d.stl: parsing 10% (8.0 of 80.0 MB) ")
        << "padded over the longer line before";
    ProgressStage(&meter, "at");
    EXPECT_EQ(ProgressUpdate(&meter, 0, 80000000, 1.8),
              "\rreading d.stl: at 0% (0.0 of 80.0 MB)" + std::string(7, ' '));
    const std::string end = ProgressEnd(&meter, 80000000);
    EXPECT_EQ(end.substr(0, 31), "\rreading d.stl: done (80.0 MB) ");
    EXPECT_EQ(end.back(), '\n');
}

TEST(ProgressMeter, FailedWorkEndsItsLineWithoutSayingDone) {
    ProgressMeter meter;
    ProgressBegin(&meter, "writing e.obj", 0.0);
    EXPECT_EQ(ProgressBreak(&meter), "") << "nothing shown, nothing to end";
    EXPECT_NE(ProgressUpdate(&meter, 1, 2, 1.5), "");
    EXPECT_EQ(ProgressBreak(&meter), "\n");
    EXPECT_EQ(ProgressEnd(&meter, 2), "");
}

TEST(ProgressMeter, UnknownTotalShowsTheBytesDone) {
    ProgressMeter meter;
    ProgressBegin(&meter, "reading c.obj", 0.0);
    EXPECT_EQ(ProgressUpdate(&meter, 2500000, 0, 3.0), "\rreading c.obj: 2.5 MB");
}

}  // namespace
