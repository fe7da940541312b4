// The gap count on a clock the test sets: what the user is told at the end.

#include "stream/GapWatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "texts/Texts.h"

namespace morvane::test {
namespace {

using Clock = GapWatch::Clock;
using std::chrono::milliseconds;

TEST(GapWatchTest, TellsHowOftenHowLongAndWhetherTheFileWasToBlame) {
    const Clock::time_point t0{};
    const auto block = milliseconds(40);
    // Two blocks queued at t0; played out at t0 + 80 ms.
    GapWatch gaps(block);
    gaps.submitted(t0);
    gaps.submitted(t0);
    EXPECT_FALSE(gaps.mayHaveRunDry(t0 + milliseconds(60)));
    EXPECT_TRUE(gaps.mayHaveRunDry(t0 + milliseconds(80)));
    EXPECT_FALSE(gaps.report());

    // Seen dry at 80 ms, refilled from a late file at 330 ms: 0.25 s.
    gaps.ranDry(t0 + milliseconds(80), true);
    gaps.refilled(t0 + milliseconds(330), true);
    gaps.submitted(t0 + milliseconds(330));
    EXPECT_EQ(gaps.report(),
              "Playback was interrupted 1 time (0.3 s in all) because the file "
              "could not be read fast enough.");

    // Found dry only at 900 ms: the board's clock says it ran out at 370 ms.
    // The data was there this time: the file is not to blame for every gap.
    gaps.ranDry(t0 + milliseconds(900), false);
    gaps.refilled(t0 + milliseconds(1000), false);
    EXPECT_EQ(gaps.count(), 2u);
    EXPECT_EQ(gaps.total(), milliseconds(250 + 630));
    EXPECT_EQ(gaps.report(), "Playback was interrupted 2 times (0.9 s in all).");

    // A refill while the board still plays is no gap.
    gaps.submitted(t0 + milliseconds(1000));
    gaps.refilled(t0 + milliseconds(1010), true);
    EXPECT_EQ(gaps.count(), 2u);
}

TEST(GapWatchTest, TheSentenceHasOneDecimalInAnyCount) {
    EXPECT_EQ(gapReportText(1, 0, false), "Playback was interrupted 1 time (0.0 s in all).");
    EXPECT_EQ(gapReportText(12, 1234, true),
              "Playback was interrupted 12 times (123.4 s in all) because the file could not be "
              "read fast enough.");
}

}  // namespace
}  // namespace morvane::test
