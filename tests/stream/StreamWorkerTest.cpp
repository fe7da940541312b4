#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "stream/StreamTiming.h"
#include "stream/StreamWorker.h"
#include "stream/WorkerThread.h"
#include "tests/support/PlayerRig.h"
#include "tests/support/StreamExpect.h"
#include "tests/support/StreamScenarios.h"

namespace morvane::test {
namespace {

using Event = SimulatedBoard::Event;

size_t countEvents(const SimulatedBoard& board, Event::Kind kind) {
    size_t n = 0;
    for (const Event& e : board.events()) {
        n += e.kind == kind;
    }
    return n;
}

// The shared stream scenarios on the in-process board.
struct InProcessPlayer : PlayerRig {
    void pace(uint32_t hz) { board.setCompletion(SimulatedBoard::Completion::Paced, hz * 6); }
    void unpace() { board.setCompletion(SimulatedBoard::Completion::Instant); }
    std::vector<std::string> requestOrder() const { return test::requestOrder(board.events()); }
    std::vector<std::vector<uint8_t>> controlData() const {
        return dataStages(board.controlRequests());
    }
    std::vector<std::vector<uint8_t>> bulkTransfers() const { return board.bulkTransfers(); }
    size_t bulkQueued() const { return board.transfersQueued(); }
    size_t underruns() const { return board.underruns(); }
    bool cancelledThenStopped() const {
        const std::vector<Event> events = board.events();
        auto at = [&](auto from, auto pred) { return std::find_if(from, events.end(), pred); };
        const auto abort =
            at(events.begin(), [](const Event& e) { return e.kind == Event::Abort; });
        const auto reset = at(abort, [](const Event& e) { return e.kind == Event::Reset; });
        const auto stopRequest = at(reset, [](const Event& e) {
            return e.kind == Event::Control && e.setup.bRequest == VR_STOP;
        });
        const auto close = at(stopRequest, [](const Event& e) { return e.kind == Event::Close; });
        return close != events.end() && std::none_of(abort, events.end(), [](const Event& e) {
                   return e.kind == Event::Bulk;
               });
    }
    bool released() const {
        return !board.isOpen() && !file.isOpen() && board.liveSlots() == 0 && board.inFlight() == 0;
    }
};

INSTANTIATE_TYPED_TEST_SUITE_P(InProcess, StreamScenarios, InProcessPlayer);

class StreamTest : public ::testing::Test {
  protected:
    TempDir dir;
    PlayerRig rig;

    void playToEnd() {
        play(rig.state);
        ASSERT_TRUE(rig.waitForStreamEnd());
    }
};

TEST_F(StreamTest, SendsTheDataChunkInWholeBlocksThenPadsTheLast) {
    const struct {
        const char* name;
        uint32_t hz;
        int rateButton;  // selected before Play, -1 to keep the file's
        uint64_t dataBytes;
        int64_t declared;  // -1: the data's own size
        uint64_t trailing;
        uint64_t expectedChunk;
        uint32_t blockSize;
    } cases[] = {
        {"remainder", 48000, -1, 20ull * kSmallBlock + 100, -1, 0, 20ull * kSmallBlock + 100,
         kSmallBlock},
        {"exact multiple", 48000, -1, 20ull * kSmallBlock, -1, 0, 20ull * kSmallBlock, kSmallBlock},
        {"192k blocks", 192000, -1, 17ull * kLargeBlock + 6, -1, 0, 17ull * kLargeBlock + 6,
         kLargeBlock},
        {"176.4k button, 44.1k file", 44100, 1, 18ull * kLargeBlock + 600, -1, 0,
         18ull * kLargeBlock + 600, kLargeBlock},
        {"short chunk, then another chunk", 48000, -1, 3ull * kSmallBlock + 10, -1,
         20ull * kSmallBlock, 3ull * kSmallBlock + 10, kSmallBlock},
        {"chunk under one block", 48000, -1, 600, -1, 20ull * kSmallBlock, 600, kSmallBlock},
        {"file ends inside the chunk", 96000, -1, 20ull * kSmallBlock + 7, 40ll * kSmallBlock, 0,
         20ull * kSmallBlock + 7, kSmallBlock},
        {"file ends on a block inside the chunk", 96000, -1, 20ull * kSmallBlock,
         40ll * kSmallBlock, 0, 20ull * kSmallBlock, kSmallBlock},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRig fresh;
        WaveLayout layout;
        layout.sampleRate = c.hz;
        layout.dataBytes = c.dataBytes;
        layout.declaredDataSize = c.declared;
        layout.trailingBytes = c.trailing;
        fresh.openFileWith(dir.writeWave("stream.wav", layout));
        if (c.rateButton >= 0) {
            fresh.selectRate(c.rateButton);
        }
        play(fresh.state);
        ASSERT_TRUE(fresh.waitForStreamEnd());

        const auto got = fresh.board.bulkTransfers();
        const auto want = expectedTransfers(c.expectedChunk, c.blockSize);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i], want[i]) << "transfer " << i;
        }
        EXPECT_TRUE(fresh.screen.messages.empty());
        EXPECT_EQ(fresh.board.liveSlots(), 0u);
    }
}

TEST_F(StreamTest, WorkerRunsAtTheRaisedPriority) {
    // The stop request is the worker's own; the board sees which thread sends it.
    std::atomic<int> raised{-1};
    rig.board.onControl([&](const SetupPacket& setup) {
        if (setup.bRequest == VR_STOP) {
            raised = currentThreadPriorityRaised() ? 1 : 0;
        }
    });
    WaveLayout layout;
    layout.dataBytes = 20ull * kSmallBlock;
    rig.openFileWith(dir.writeWave("a.wav", layout));
    EXPECT_FALSE(currentThreadPriorityRaised());
    playToEnd();
    // Linux grants real-time scheduling only with a privilege or an rtprio limit.
    if (raised == 0 && !currentThreadMayRaisePriority()) {
        GTEST_SKIP() << "this user may not raise a thread's priority";
    }
    EXPECT_EQ(raised, 1);
}

TEST_F(StreamTest, ButtonsFollowTheStream) {
    WaveLayout layout;
    layout.dataBytes = 40ull * kSmallBlock;
    rig.openFileWith(dir.writeWave("a.wav", layout));
    rig.board.setCompletion(SimulatedBoard::Completion::Late, 0, 20);
    play(rig.state);
    EXPECT_FALSE(rig.screen.enabled[Button::OpenFile]);
    EXPECT_FALSE(rig.screen.enabled[Button::Play]);
    EXPECT_TRUE(rig.screen.enabled[Button::Stop]);
    ASSERT_TRUE(rig.waitForStreamEnd());
    EXPECT_TRUE(rig.screen.enabled[Button::OpenFile]);
    EXPECT_TRUE(rig.screen.enabled[Button::Play]);
    EXPECT_FALSE(rig.screen.enabled[Button::Stop]);
}

TEST_F(StreamTest, CoefficientFieldsReachTheBoard) {
    WaveLayout layout;
    layout.dataBytes = 20ull * kSmallBlock;
    rig.openFileWith(dir.writeWave("a.wav", layout));
    rig.screen.controls.coefText = {"7fffffff", "-1", "xyz", "", "0x10"};
    playToEnd();
    const std::vector<uint8_t> want = {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0,
                                       0,    0,    0,    0,    0,    0,    0x10, 0,    0, 0};
    EXPECT_EQ(rig.board.controlRequests()[1].data, want);
}

TEST_F(StreamTest, AStallThatRecoversLosesNothing) {
    WaveLayout layout;
    layout.dataBytes = 40ull * kSmallBlock + 100;
    rig.openFileWith(dir.writeWave("a.wav", layout));
    // The board takes nothing from transfer 20 on until the host aborts.
    rig.board.holdTransfer(20);
    const auto t0 = std::chrono::steady_clock::now();
    playToEnd();
    const auto elapsed = std::chrono::steady_clock::now() - t0;

    EXPECT_GE(elapsed, std::chrono::milliseconds(500));
    EXPECT_LT(elapsed, std::chrono::milliseconds(3000));
    EXPECT_EQ(countEvents(rig.board, Event::Abort), 1u);
    EXPECT_TRUE(rig.screen.messages.empty());
    // What was aborted went out again, in order, before the blocks after it:
    // the board has the data chunk and its padding, exactly.
    EXPECT_EQ(rig.board.bulkTransfers(), expectedTransfers(layout.dataBytes, kSmallBlock));
    EXPECT_EQ(requestOrder(rig.board.events()).back(), "stop");
    EXPECT_EQ(rig.board.liveSlots(), 0u);
}

TEST_F(StreamTest, PacedBoardHasAllButOneTransferInFlightWhileDataRemains) {
    WaveLayout layout;
    layout.sampleRate = 192000;
    layout.dataBytes = 24ull * kLargeBlock;
    rig.openFileWith(dir.writeWave("a.wav", layout));
    // At the audio rate, as a real board plays: the worker has one block's
    // time (43 ms) to refill a slot, which a loaded test machine still gives it.
    rig.board.setCompletion(SimulatedBoard::Completion::Paced, 192000 * 6);
    playToEnd();
    EXPECT_EQ(rig.board.maxInFlight(), RING_DEPTH);
    const auto inFlight = rig.board.inFlightAtCompletions();
    ASSERT_EQ(inFlight.size(), 25u);
    // Until the last block is queued only the slot that just completed is
    // missing; after it the ring drains.
    EXPECT_GE(*std::min_element(inFlight.begin(), inFlight.end() - RING_DEPTH), RING_DEPTH - 1);
    EXPECT_EQ(rig.board.underruns(), 0u);
}

}  // namespace
}  // namespace morvane::test
