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

const Clock::time_point t0{};
constexpr auto kBlock = milliseconds(40);

milliseconds at(int ms) {
    return milliseconds(ms);
}

// Two blocks queued at t0: the board takes the second at 40 ms and has played
// it out at 80 ms.
GapWatch twoBlocksQueued() {
    GapWatch gaps(kBlock);
    gaps.submitted(t0);
    gaps.submitted(t0);
    return gaps;
}

TEST(GapWatchTest, AGapRunsFromTheLastBlockPlayedToTheNextSubmission) {
    GapWatch gaps = twoBlocksQueued();
    EXPECT_FALSE(gaps.mayHaveTakenAll(t0 + at(20)));
    EXPECT_TRUE(gaps.mayHaveTakenAll(t0 + at(40)));
    EXPECT_FALSE(gaps.report());

    // Seen taken at 40 ms, so dry at 80 ms; refilled from a late file at
    // 330 ms: 0.25 s.
    gaps.tookAll(t0 + at(40), true);
    gaps.refilled(t0 + at(330), true);
    gaps.submitted(t0 + at(330));
    EXPECT_EQ(gaps.count(), 1u);
    EXPECT_EQ(gaps.total(), at(250));
    EXPECT_EQ(gaps.report(),
              "Playback was interrupted 1 time (0.3 s in all) because the file "
              "could not be read fast enough.");

    // Found taken only at 900 ms: the board's clock says it ran out at 370 ms.
    gaps.tookAll(t0 + at(900), false);
    gaps.refilled(t0 + at(1000), true);
    EXPECT_EQ(gaps.count(), 2u);
    EXPECT_EQ(gaps.total(), at(250 + 630));
}

TEST(GapWatchTest, ARefillWhileTheBoardStillPlaysItsLastBlockIsNoGap) {
    // The board has taken the newest transfer, but plays it for a block more:
    // a refill inside that block is in time, however late after the
    // completion.
    for (const int refillMs : {41, 60, 79, 80}) {
        GapWatch gaps = twoBlocksQueued();
        gaps.tookAll(t0 + at(40), true);
        gaps.refilled(t0 + at(refillMs), true);
        gaps.submitted(t0 + at(refillMs));
        EXPECT_EQ(gaps.count(), 0u) << "refilled at " << refillMs << " ms";
        EXPECT_FALSE(gaps.report());
    }
    // Found taken later than the board's clock allows: still no gap while
    // the clock says it plays.
    GapWatch found = twoBlocksQueued();
    found.tookAll(t0 + at(70), false);
    found.refilled(t0 + at(75), true);
    EXPECT_EQ(found.count(), 0u);
}

TEST(GapWatchTest, TheFileIsBlamedOnlyWhenEveryGapCameFromIt) {
    struct Case {
        const char* order;
        bool first, second;
        bool blamed;
    };
    for (const Case& c :
         {Case{"file, file", true, true, true}, Case{"file, board", true, false, false},
          Case{"board, file", false, true, false}, Case{"board, board", false, false, false}}) {
        GapWatch gaps = twoBlocksQueued();
        gaps.tookAll(t0 + at(40), true);
        gaps.refilled(t0 + at(200), c.first);
        gaps.submitted(t0 + at(200));
        gaps.tookAll(t0 + at(200), true);
        gaps.refilled(t0 + at(500), c.second);
        ASSERT_EQ(gaps.count(), 2u) << c.order;
        EXPECT_EQ(gaps.report(), gapReportText(2, 380, c.blamed)) << c.order;
    }
}

TEST(GapWatchTest, AGapOpenWhenTheStreamEndsEarlyCountsUpToThen) {
    GapWatch gaps = twoBlocksQueued();
    gaps.tookAll(t0 + at(40), true);
    gaps.endedEarly(t0 + at(2780), true);
    EXPECT_EQ(gaps.count(), 1u);
    EXPECT_EQ(gaps.total(), at(2700));
    EXPECT_EQ(gaps.report(), gapReportText(1, 2700, true));

    // Ended while the board still played: nothing to tell.
    GapWatch playing = twoBlocksQueued();
    playing.tookAll(t0 + at(40), true);
    playing.endedEarly(t0 + at(60), true);
    EXPECT_FALSE(playing.report());
}

TEST(GapWatchTest, TheSentenceHasOneDecimalInAnyCount) {
    EXPECT_EQ(gapReportText(1, 100, false), "Playback was interrupted 1 time (0.1 s in all).");
    EXPECT_EQ(gapReportText(12, 123400, true),
              "Playback was interrupted 12 times (123.4 s in all) because the file could not be "
              "read fast enough.");
}

// Under a tenth of a second the time is told in milliseconds: a gap of 43 ms
// is neither "0.0 s" nor "0.1 s".
TEST(GapWatchTest, AShortGapIsToldInMilliseconds) {
    struct Case {
        int gapMs;
        const char* told;
    };
    for (const Case& c : {Case{43, "43 ms"}, Case{99, "99 ms"}, Case{100, "0.1 s"},
                          Case{149, "0.1 s"}, Case{150, "0.2 s"}}) {
        GapWatch gaps = twoBlocksQueued();
        gaps.tookAll(t0 + at(40), false);
        gaps.refilled(t0 + at(80 + c.gapMs), false);
        EXPECT_EQ(gaps.report(),
                  "Playback was interrupted 1 time (" + std::string(c.told) + " in all).")
            << c.gapMs << " ms";
    }
    EXPECT_EQ(gapReportText(1, 0, false), "Playback was interrupted 1 time (under 1 ms in all).");
}

}  // namespace
}  // namespace morvane::test
