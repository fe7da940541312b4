#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/Commands.h"
#include "player/Transport.h"
#include "stream/FeedTally.h"
#include "stream/StreamTiming.h"
#include "tests/fixtures/HeardStream.h"
#include "tests/fixtures/PlayerRig.h"
#include "tests/fixtures/StreamExpect.h"

// The board feed's count at every abort the stream goes on from or ends
// with, held against what the simulated board took: a pause, a resume, a
// seek (twice: the move, then the silence queued until the new place is
// read), a stall recovered, and Stop.

namespace morvane::test {
namespace {

// The board's log as it stood when the worker told its count.
struct AbortSeen {
    FeedTally tally;
    uint64_t boardBytes = 0;   // what the board took, silence too
    uint64_t nonSilent = 0;    // of which the file's bytes (none of them is 0)
    bool inFileOrder = false;  // the file's bytes taken are its beginning, in order
};

class AbortCountTest : public ::testing::Test {
  protected:
    static constexpr uint32_t kHz = 48000;

    // A file at 48k whose every data byte differs from silence, so the
    // board's log tells its bytes from the silence put in.
    void openFile(uint64_t dataBytes) {
        WaveLayout layout;
        layout.sampleRate = kHz;
        layout.dataBytes = dataBytes;
        std::vector<uint8_t> bytes = waveBytes(layout);
        const size_t dataAt = bytes.size() - size_t(dataBytes);
        data_.resize(dataBytes);
        for (size_t i = 0; i < dataBytes; ++i) {
            data_[i] = uint8_t(sampleByte(i) % 255 + 1);
            bytes[dataAt + i] = data_[i];
        }
        rig.openFileWith(dir.write("nonzero.wav", bytes));
        rig.state.abortCounted = [this](const FeedTally& tally) { seen(tally); };
    }
    void pace(uint32_t times) {
        rig.board.setCompletion(SimulatedBoard::Completion::Paced, times * kHz * kBytesPerFrame);
    }
    // Serves the worker until the board has been given `transfers`, then
    // lets the board play into the next block, so that an abort finds a
    // block begun (a quarter of a block at the pace of 4).
    bool serveUntilQueued(size_t transfers) {
        const bool queued =
            rig.serveUntil([&] { return rig.board.transfersQueued() >= transfers; });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return queued;
    }
    std::vector<AbortSeen> aborts() {
        std::lock_guard<std::mutex> lock(mutex_);
        return aborts_;
    }

    // Every abort counted: the invariant holds, nothing is left in flight,
    // and the count is what the board's log says.
    void expectEveryAbortCounted(bool fileOrder) {
        for (const AbortSeen& a : aborts()) {
            const FeedTally& t = a.tally;
            EXPECT_TRUE(t.holds());
            EXPECT_EQ(t.blocksInFlight, 0);
            EXPECT_EQ(t.streamInFlight, 0u);
            EXPECT_EQ(t.boardTaken, a.boardBytes);
            EXPECT_EQ(t.boardGiven, a.boardBytes);
            EXPECT_EQ(t.streamTaken, a.nonSilent);
            EXPECT_EQ(t.streamQueued, t.streamTaken);
            if (fileOrder) {
                EXPECT_TRUE(a.inFileOrder);
            }
        }
    }

    TempDir dir;
    PlayerRig rig;
    std::vector<uint8_t> data_;  // the file's data

  private:
    // On the worker: the board has nothing of the stream in flight now, so
    // its log is exact.
    void seen(const FeedTally& tally) {
        const std::vector<uint8_t> log = rig.board.bytesTaken();
        std::vector<uint8_t> file;
        std::copy_if(log.begin(), log.end(), std::back_inserter(file),
                     [](uint8_t b) { return b != 0; });
        AbortSeen a;
        a.tally = tally;
        a.boardBytes = log.size();
        a.nonSilent = file.size();
        a.inFileOrder =
            file.size() <= data_.size() && std::equal(file.begin(), file.end(), data_.begin());
        std::lock_guard<std::mutex> lock(mutex_);
        aborts_.push_back(a);
    }

    std::mutex mutex_;
    std::vector<AbortSeen> aborts_;
};

TEST_F(AbortCountTest, APauseAndItsResume) {
    openFile(60ull * kSmallBlock + 6ull * 1001);
    pace(4);
    play(rig.state);
    ASSERT_TRUE(serveUntilQueued(20));
    pause(rig.state);
    ASSERT_TRUE(serveUntilQueued(20 + kRingDepth + 8));
    resume(rig.state);
    ASSERT_TRUE(rig.waitForStreamEnd());

    ASSERT_EQ(aborts().size(), 2u);  // the pause, the resume
    expectEveryAbortCounted(true);
    // Each frame begun ended as it began: the file's frames in order, with
    // whole frames of silence between.
    const Heard heard = hearFrames(rig.board.bytesTaken(), data_);
    EXPECT_EQ(heard.fault, "");
    EXPECT_EQ(heard.stretches.size(), 2u);
    // While paused the board took only the end of the frame it had begun.
    EXPECT_LT(aborts().back().tally.streamTaken - aborts().front().tally.streamTaken,
              kBytesPerFrame);
}

TEST_F(AbortCountTest, ASeek) {
    openFile(8ull * kHz * kBytesPerFrame + 6ull * 1001);
    pace(4);
    play(rig.state);
    ASSERT_TRUE(serveUntilQueued(20));
    constexpr uint64_t kMicros = 5'123'457;
    seekTo(rig.state, kMicros);
    ASSERT_TRUE(rig.waitForStreamEnd());
    const uint64_t frameAt = kMicros * kHz / 1000000 * kBytesPerFrame;
    const Heard heard = hearFrames(rig.board.bytesTaken(), data_, {frameAt});
    EXPECT_EQ(heard.fault, "");
    EXPECT_EQ(heard.starts(), (std::vector<uint64_t>{0, frameAt}));

    // The move's abort, and a second one for the silence when the new
    // place's bytes were not there at once.
    const std::vector<AbortSeen> seen = aborts();
    ASSERT_GE(seen.size(), 1u);
    ASSERT_LE(seen.size(), 2u);
    expectEveryAbortCounted(false);
    // The first abort's count is the file's beginning; a second keeps no
    // byte back but the end of the frame the board had begun.
    EXPECT_TRUE(seen[0].inFileOrder);
    EXPECT_LT(seen.back().tally.keptBack, seen.size() == 2 ? kBytesPerFrame : ~0u);
}

TEST_F(AbortCountTest, AStallRecovered) {
    openFile(40ull * kSmallBlock + 100);
    rig.board.holdTransfer(20, 7 * 512);
    play(rig.state);
    ASSERT_TRUE(rig.waitForStreamEnd());

    // Sent again at once, the rest of the blocks may be taken before the
    // count is told: the log holds at least what it says.
    const std::vector<AbortSeen> seen = aborts();
    ASSERT_EQ(seen.size(), 1u);
    const FeedTally& t = seen[0].tally;
    EXPECT_TRUE(t.holds());
    EXPECT_EQ(t.blocksInFlight, kRingDepth);
    EXPECT_EQ(t.boardTaken, 20ull * kSmallBlock);
    EXPECT_GE(seen[0].boardBytes, t.boardTaken + uint64_t{7} * 512);
    EXPECT_GE(seen[0].nonSilent, t.streamTaken);
    EXPECT_TRUE(seen[0].inFileOrder);
    std::vector<uint8_t> stream = data_;
    stream.resize((stream.size() / kSmallBlock + 1) * kSmallBlock, 0);
    EXPECT_EQ(rig.board.bytesTaken(), stream);
}

TEST_F(AbortCountTest, Stop) {
    openFile(60ull * kSmallBlock);
    pace(4);
    play(rig.state);
    ASSERT_TRUE(serveUntilQueued(24));
    stop(rig.state);
    ASSERT_TRUE(rig.waitForStreamEnd());

    ASSERT_EQ(aborts().size(), 1u);
    expectEveryAbortCounted(true);
    EXPECT_GE(aborts()[0].tally.streamTaken, 8ull * kSmallBlock);
}

TEST_F(AbortCountTest, AStopWhilePausedAfterASeek) {
    openFile(8ull * kHz * kBytesPerFrame);
    pace(4);
    play(rig.state);
    ASSERT_TRUE(serveUntilQueued(20));
    seekTo(rig.state, 2'000'001);
    ASSERT_TRUE(serveUntilQueued(20 + 2 * kRingDepth + 4));
    pause(rig.state);
    ASSERT_TRUE(serveUntilQueued(20 + 3 * kRingDepth + 8));
    stop(rig.state);
    ASSERT_TRUE(rig.waitForStreamEnd());

    // The move (and its silence, unless the new place was read at once),
    // the pause, Stop.
    ASSERT_GE(aborts().size(), 3u);
    ASSERT_LE(aborts().size(), 4u);
    expectEveryAbortCounted(false);
}

// A pause or a move inside the settle: the settle's zeros the board had not
// taken go out again before the file's first byte, so the board gets the
// whole settle before the music, and besides it only the silence of the
// pause or of the wait for the new place (whole frames, counted from the
// frame the board had begun).
class SettleAbortTest : public AbortCountTest {
  protected:
    // `moves`: where in the file the board's music may start again.
    void expectWholeSettleAround(const std::function<void()>& interrupt,
                                 const std::vector<uint64_t>& moves = {}) {
        constexpr uint32_t kSettleMillis = 2000;
        openFile(4ull * kHz * kBytesPerFrame);
        rig.state.settleMillis = kSettleMillis;
        pace(4);
        play(rig.state);
        ASSERT_TRUE(serveUntilQueued(3));
        interrupt();
        ASSERT_TRUE(rig.waitForStreamEnd());

        const std::vector<AbortSeen> seen = aborts();
        ASSERT_GE(seen.size(), 1u);
        expectEveryAbortCounted(false);
        ASSERT_EQ(seen.front().tally.streamTaken, 0u) << "interrupted after the settle";
        const std::vector<uint8_t> log = rig.board.bytesTaken();
        const auto first = std::find_if(log.begin(), log.end(), [](uint8_t b) { return b != 0; });
        ASSERT_NE(first, log.end());
        const auto frameEnd = [](uint64_t at) {
            return (at + kBytesPerFrame - 1) / kBytesPerFrame * kBytesPerFrame;
        };
        const uint64_t settleBytes = uint64_t(kSettleMillis) * kHz / 1000 * kBytesPerFrame;
        const uint64_t silence =
            frameEnd(seen.back().tally.boardTaken) - frameEnd(seen.front().tally.boardTaken);
        EXPECT_EQ(uint64_t(first - log.begin()), settleBytes + silence);
        // And the music begins on a frame of the board's: no channel swapped.
        EXPECT_EQ(hearFrames(log, data_, moves).fault, "");
    }
};

TEST_F(SettleAbortTest, APauseInsideTheSettle) {
    expectWholeSettleAround([this] {
        pause(rig.state);
        ASSERT_TRUE(serveUntilQueued(kRingDepth + 8));
        resume(rig.state);
    });
}

TEST_F(SettleAbortTest, AMoveInsideTheSettle) {
    expectWholeSettleAround([this] { seekTo(rig.state, 1'000'000); },
                            {uint64_t{kHz} * kBytesPerFrame});
}

}  // namespace
}  // namespace morvane::test
