#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "stream/StreamTiming.h"
#include "stream/StreamWorker.h"
#include "stream/WorkerThread.h"
#include "tests/support/PlayerRig.h"
#include "tests/support/StreamExpect.h"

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
        {"remainder", 48000, -1, 20ull * kSmallBlock + 100, -1, 0, 20ull * kSmallBlock + 100, kSmallBlock},
        {"exact multiple", 48000, -1, 20ull * kSmallBlock, -1, 0, 20ull * kSmallBlock, kSmallBlock},
        {"192k blocks", 192000, -1, 17ull * kLargeBlock + 6, -1, 0, 17ull * kLargeBlock + 6, kLargeBlock},
        {"176.4k button, 44.1k file", 44100, 1, 18ull * kLargeBlock + 600, -1, 0, 18ull * kLargeBlock + 600,
         kLargeBlock},
        {"short chunk, then another chunk", 48000, -1, 3ull * kSmallBlock + 10, -1, 20ull * kSmallBlock,
         3ull * kSmallBlock + 10, kSmallBlock},
        {"chunk under one block", 48000, -1, 600, -1, 20ull * kSmallBlock, 600, kSmallBlock},
        {"file ends inside the chunk", 96000, -1, 20ull * kSmallBlock + 7, 40ll * kSmallBlock, 0,
         20ull * kSmallBlock + 7, kSmallBlock},
        {"file ends on a block inside the chunk", 96000, -1, 20ull * kSmallBlock, 40ll * kSmallBlock, 0,
         20ull * kSmallBlock, kSmallBlock},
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

TEST_F(StreamTest, TalksToTheBoardInOrderAndRestoresTheWindow) {
    WaveLayout layout;
    layout.dataBytes = 20ull * kSmallBlock + 100;
    layout.sampleRate = 48000;
    rig.openFileWith(dir.writeWave("a.wav", layout));
    const std::string fullTime = rig.screen.controls.timeText;
    playToEnd();

    EXPECT_EQ(requestOrder(rig.board.events()),
              (std::vector<std::string>{"rate", "coef", "start", "bulk", "stop"}));
    const auto requests = rig.board.controlRequests();
    const SetupPacket coef = requests[1].setup;
    EXPECT_EQ(coef.bmRequestType, 0x40);
    EXPECT_EQ(coef.wValue, 4);
    EXPECT_EQ(coef.wIndex, 0x78);
    EXPECT_EQ(coef.wLength, 20);
    std::vector<uint8_t> defaults(20, 0);
    defaults[0] = defaults[1] = defaults[2] = 0xFF;
    defaults[3] = 0x3F;
    EXPECT_EQ(requests[1].data, defaults);
    for (size_t i : {size_t(2), size_t(3)}) {
        EXPECT_EQ(requests[i].setup.wValue, 0);
        EXPECT_EQ(requests[i].setup.wIndex, 0);
        EXPECT_EQ(requests[i].setup.wLength, 0);
        EXPECT_TRUE(requests[i].data.empty());
    }

    EXPECT_EQ(rig.screen.progressMin, 0);
    EXPECT_EQ(rig.screen.progressMax, 19);
    EXPECT_EQ(rig.screen.progressPos, 0);
    // The count-down reaches zero while the last blocks are still queued, and
    // the file's play time is shown again at the end.
    const auto& times = rig.screen.timeTexts;
    EXPECT_NE(std::find(times.begin(), times.end(), "00:00:00"), times.end());
    EXPECT_EQ(rig.screen.controls.timeText, fullTime);
    EXPECT_TRUE(rig.screen.enabled[Button::OpenFile]);
    EXPECT_TRUE(rig.screen.enabled[Button::Play]);
    EXPECT_FALSE(rig.screen.enabled[Button::Stop]);
    EXPECT_FALSE(rig.board.isOpen());
    EXPECT_FALSE(rig.file.isOpen());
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

TEST_F(StreamTest, StopEndsTheStreamAndAFreshPlayStartsOver) {
    WaveLayout layout;
    layout.sampleRate = 48000;
    layout.dataBytes = 200ull * kSmallBlock;
    const std::string path = dir.writeWave("long.wav", layout);
    rig.openFileWith(path);
    const std::string fullTime = rig.screen.controls.timeText;
    rig.board.setCompletion(SimulatedBoard::Completion::Paced, 48000 * 6 * 4);
    play(rig.state);
    ASSERT_TRUE(rig.serveUntil([&] { return rig.board.transfersQueued() >= 24; }));

    stop(rig.state);
    EXPECT_FALSE(rig.screen.enabled[Button::Stop]);
    EXPECT_FALSE(rig.screen.enabled[Button::Play]);
    const size_t queuedAtStop = rig.board.transfersQueued();
    ASSERT_TRUE(rig.waitForStreamEnd());

    // At most the refill already under way when the flag was set goes out.
    EXPECT_LE(rig.board.transfersQueued(), queuedAtStop + 1);
    const auto events = rig.board.events();
    auto abort = std::find_if(events.begin(), events.end(),
                              [](const Event& e) { return e.kind == Event::Abort; });
    ASSERT_NE(abort, events.end());
    auto reset =
        std::find_if(abort, events.end(), [](const Event& e) { return e.kind == Event::Reset; });
    ASSERT_NE(reset, events.end());
    EXPECT_TRUE(
        std::none_of(abort, events.end(), [](const Event& e) { return e.kind == Event::Bulk; }));
    EXPECT_EQ(requestOrder(rig.board.events()).back(), "stop");
    rig.expectRestored(fullTime);
    EXPECT_TRUE(rig.screen.messages.empty());

    // What the board received is the chunk's beginning, block by block.
    const auto first = rig.board.bulkTransfers();
    const auto want = expectedTransfers(layout.dataBytes, kSmallBlock);
    ASSERT_GE(first.size(), 8u);
    for (size_t i = 0; i < first.size(); ++i) {
        ASSERT_EQ(first[i], want[i]) << i;
    }

    rig.board.setCompletion(SimulatedBoard::Completion::Instant);
    const size_t before = first.size();
    playToEnd();
    const auto all = rig.board.bulkTransfers();
    ASSERT_EQ(all.size() - before, want.size());
    EXPECT_EQ(all[before], want[0]);
    EXPECT_EQ(all.back(), want.back());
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

TEST_F(StreamTest, BusyWindowDoesNotStarveAPacedBoard) {
    WaveLayout layout;
    layout.sampleRate = 192000;
    layout.dataBytes = 40ull * kLargeBlock;
    rig.openFileWith(dir.writeWave("a.wav", layout));
    rig.board.setCompletion(SimulatedBoard::Completion::Paced, 192000 * 6);
    int stores = 0;
    rig.screen.onCall = [&](const char* call) {
        if (std::string(call) == "storeToControls" && ++stores == 10) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    };
    playToEnd();
    EXPECT_EQ(rig.board.underruns(), 0u);
}

TEST_F(StreamTest, PacedBoardHasAllButOneTransferInFlightWhileDataRemains) {
    WaveLayout layout;
    layout.sampleRate = 192000;
    layout.dataBytes = 40ull * kLargeBlock;
    rig.openFileWith(dir.writeWave("a.wav", layout));
    rig.board.setCompletion(SimulatedBoard::Completion::Paced, 192000 * 6 * 4);
    playToEnd();
    EXPECT_EQ(rig.board.maxInFlight(), RING_DEPTH);
    const auto inFlight = rig.board.inFlightAtCompletions();
    ASSERT_EQ(inFlight.size(), 41u);
    // Until the last block is queued only the slot that just completed is
    // missing; after it the ring drains.
    EXPECT_GE(*std::min_element(inFlight.begin(), inFlight.end() - RING_DEPTH), RING_DEPTH - 1);
    EXPECT_EQ(rig.board.underruns(), 0u);
}

}  // namespace
}  // namespace morvane::test
