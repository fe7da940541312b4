// Where a stream stands as its worker keeps it: the phases, and when the
// board gets silence.

#include <gtest/gtest.h>

#include <functional>

#include "stream/StreamPhase.h"

namespace morvane::test {
namespace {

TransportRequests::Asked asked(bool paused, bool move, uint64_t moves) {
    TransportRequests::Asked a;
    a.paused = paused;
    a.move = move;
    a.moves = moves;
    return a;
}

// A move, a drain or a new start after Stop or a failure would send the
// board more: nothing leads out of Stopping, from any phase.
TEST(StreamPhaseTest, NothingLeadsOutOfStopping) {
    const std::function<void(StreamPhase&)> before[] = {
        [](StreamPhase&) {},
        [](StreamPhase& p) { p.beginStreaming(); },
        [](StreamPhase& p) {
            p.beginStreaming();
            p.beginDraining();
        },
    };
    for (const auto& into : before) {
        StreamPhase phase;
        into(phase);
        EXPECT_TRUE(phase.stop());
        phase.beginStreaming();
        phase.streamAgain();
        phase.beginDraining();
        phase.streamAgain();
        phase.take(asked(false, true, 1));
        EXPECT_TRUE(phase.stopping());
        EXPECT_FALSE(phase.refills());
        EXPECT_FALSE(phase.draining());
        EXPECT_FALSE(phase.stop());  // the first stop's failure is the one told
    }
}

// The ring fills once; a move goes back to refilling only from the drain.
TEST(StreamPhaseTest, StreamingStartsOnceAndAMoveUndoesOnlyTheDrain) {
    StreamPhase phase;
    phase.streamAgain();
    EXPECT_TRUE(phase.starting());
    phase.beginStreaming();
    EXPECT_TRUE(phase.refills());
    phase.beginDraining();
    phase.beginStreaming();
    EXPECT_TRUE(phase.draining());
    phase.streamAgain();
    EXPECT_TRUE(phase.refills());
}

TEST(StreamPhaseTest, TheBoardGetsSilenceWhilePausedAndUntilAMovesPlaceIsRead) {
    StreamPhase phase;
    EXPECT_TRUE(phase.sounds());
    phase.take(asked(false, true, 1));
    EXPECT_FALSE(phase.sounds());
    EXPECT_TRUE(phase.looksForNewPlace());
    EXPECT_EQ(phase.movesTaken(), 1u);

    // Paused before the place is read: still silence, and nothing to look for.
    phase.take(asked(true, false, 1));
    EXPECT_TRUE(phase.awaitingPlace());
    EXPECT_FALSE(phase.looksForNewPlace());
    phase.newPlaceRead();
    EXPECT_FALSE(phase.sounds());

    phase.take(asked(false, false, 1));
    EXPECT_TRUE(phase.sounds());
    phase.take(asked(true, true, 3));  // a move while paused
    phase.take(asked(false, false, 3));
    EXPECT_TRUE(phase.looksForNewPlace());
    EXPECT_EQ(phase.movesTaken(), 3u);
}

}  // namespace
}  // namespace morvane::test
