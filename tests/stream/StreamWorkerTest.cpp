#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "stream/StreamTiming.h"
#include "stream/StreamWorker.h"
#include "stream/WorkerThread.h"
#include "tests/fixtures/PlayerRig.h"
#include "tests/fixtures/StreamExpect.h"
#include "tests/fixtures/StreamScenarios.h"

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

// A file's data chunk and the blocks it goes out in.
struct Chunk {
    const char* name;
    uint32_t hz;
    int rateButton;  // selected before Play, -1 to keep the file's
    uint64_t dataBytes;
    int64_t declared;  // -1: the data's own size
    uint64_t trailing;
    uint64_t expectedChunk;
    uint32_t blockSize;
};

void PrintTo(const Chunk& row, std::ostream* os) {
    *os << row.name;
}

class StreamChunkTest : public StreamTest, public ::testing::WithParamInterface<Chunk> {};

TEST_P(StreamChunkTest, SendsTheDataChunkInWholeBlocksThenPadsTheLast) {
    const Chunk& c = GetParam();
    WaveLayout layout;
    layout.sampleRate = c.hz;
    layout.dataBytes = c.dataBytes;
    layout.declaredDataSize = c.declared;
    layout.trailingBytes = c.trailing;
    rig.openFileWith(dir.writeWave("stream.wav", layout));
    if (c.rateButton >= 0) {
        rig.selectRate(c.rateButton);
    }
    playToEnd();

    const auto got = rig.board.bulkTransfers();
    const auto want = expectedTransfers(c.expectedChunk, c.blockSize);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i], want[i]) << "transfer " << i;
    }
    EXPECT_TRUE(rig.screen.messages.empty());
    EXPECT_EQ(rig.board.liveSlots(), 0u);
}

// clang-format off
const Chunk kChunks[] = {
    {"remainder", 48000, -1, 20ull * kSmallBlock + 100, -1, 0, 20ull * kSmallBlock + 100,
     kSmallBlock},
    {"exact_multiple", 48000, -1, 20ull * kSmallBlock, -1, 0, 20ull * kSmallBlock, kSmallBlock},
    {"blocks_of_192k", 192000, -1, 17ull * kLargeBlock + 6, -1, 0, 17ull * kLargeBlock + 6,
     kLargeBlock},
    {"button_176k4_file_44k1", 44100, 1, 18ull * kLargeBlock + 600, -1, 0,
     18ull * kLargeBlock + 600, kLargeBlock},
    {"short_chunk_then_another_chunk", 48000, -1, 3ull * kSmallBlock + 10, -1,
     20ull * kSmallBlock, 3ull * kSmallBlock + 10, kSmallBlock},
    {"chunk_under_one_block", 48000, -1, 600, -1, 20ull * kSmallBlock, 600, kSmallBlock},
    {"file_ends_inside_the_chunk", 96000, -1, 20ull * kSmallBlock + 7, 40ll * kSmallBlock, 0,
     20ull * kSmallBlock + 7, kSmallBlock},
    {"file_ends_on_a_block_inside_the_chunk", 96000, -1, 20ull * kSmallBlock,
     40ll * kSmallBlock, 0, 20ull * kSmallBlock, kSmallBlock},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Chunks, StreamChunkTest, ::testing::ValuesIn(kChunks),
                         [](const auto& info) { return std::string(info.param.name); });

// No rate button selected (the view allows it, though neither front end
// leaves one unselected): a file at a rate the board lacks selects none, so
// Open File sends no rate, and the stream goes out in small blocks.
TEST_F(StreamTest, WithNoRateButtonNoRateIsSentAndTheBlocksAreSmall) {
    rig.selectRate(-1);
    WaveLayout layout;
    layout.sampleRate = 32000;
    layout.dataBytes = 20ull * kSmallBlock + 100;
    rig.openFileWith(dir.writeWave("a.wav", layout));
    ASSERT_TRUE(rig.screen.enabled[Button::Play]);
    playToEnd();
    EXPECT_EQ(requestOrder(rig.board.events()),
              (std::vector<std::string>{"coef", "start", "bulk", "stop"}));
    EXPECT_EQ(rig.board.bulkTransfers(), expectedTransfers(layout.dataBytes, kSmallBlock));
    EXPECT_TRUE(rig.screen.messages.empty());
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

TEST_F(StreamTest, TheFileIsFreeAgainBeforeTheButtonsComeBack) {
    // The next Open File, as soon as it can be clicked, finds the file free.
    WaveLayout layout;
    layout.dataBytes = 20ull * kSmallBlock;
    rig.openFileWith(dir.writeWave("a.wav", layout));
    bool heldAtTheEnd = true;
    rig.screen.onCall = [&](const char* call) {
        // The bar's reset is the first window call after the release.
        if (std::string(call) == "setProgressPos") {
            heldAtTheEnd = rig.file.isOpen();
        }
    };
    playToEnd();
    rig.screen.onCall = nullptr;
    EXPECT_FALSE(heldAtTheEnd);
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

// Stalls a stream recovers from: the board holds a transfer, having taken a
// part of it or nothing, until the worker's wait runs out and it aborts.
struct Stalls {
    const char* name;
    std::vector<std::pair<size_t, uint32_t>> held;  // transfer number, bytes taken
    uint32_t overstated = 0;                        // more than asked, reported for one taken whole
};

void PrintTo(const Stalls& row, std::ostream* os) {
    *os << row.name;
}

class StreamStallTest : public StreamTest, public ::testing::WithParamInterface<Stalls> {};

TEST_P(StreamStallTest, AStallThatRecoversLosesNothing) {
    WaveLayout layout;
    layout.dataBytes = 40ull * kSmallBlock + 100;
    rig.openFileWith(dir.writeWave("a.wav", layout));
    for (const auto& [transfer, taken] : GetParam().held) {
        rig.board.holdTransfer(transfer, taken);
    }
    rig.board.overstateCancelledWhole(GetParam().overstated);
    const auto t0 = std::chrono::steady_clock::now();
    playToEnd();
    const auto elapsed = std::chrono::steady_clock::now() - t0;

    const size_t stalls = GetParam().held.size();
    EXPECT_GE(elapsed, stalls * std::chrono::milliseconds(kTransferWaitMs));
    EXPECT_LT(elapsed, stalls * std::chrono::milliseconds(3000));
    EXPECT_EQ(countEvents(rig.board, Event::Abort), stalls);
    EXPECT_TRUE(rig.screen.messages.empty());
    // What each abort handed back went out again from the first byte the
    // board had not taken, in order, before the blocks after it: the board has
    // the data chunk and its padding, exactly.
    EXPECT_EQ(rig.board.bytesTaken(), expectedStreamBytes(layout.dataBytes, kSmallBlock));
    EXPECT_EQ(requestOrder(rig.board.events()).back(), "stop");
    EXPECT_EQ(rig.board.liveSlots(), 0u);
}

// Transfer 20 is the first after the ring's first refills; 45 is one of the
// blocks 20 to 35 sent again after the first stall, with blocks completed in
// between.
const Stalls kStalls[] = {
    {"one_stall", {{20, 0}}},
    {"one_stall_part_of_the_block_taken", {{20, 10 * 512}}},
    {"two_stalls_with_blocks_between", {{20, 0}, {45, 3 * 512}}},
    // Sent again from past its end, the block would go out with a length
    // that wrapped, read from beyond its buffer (AddressSanitizer's find).
    {"a_block_taken_whole_reported_longer_than_it_is", {{20, kSmallBlock}}, 4096},
};
INSTANTIATE_TEST_SUITE_P(Stalls, StreamStallTest, ::testing::ValuesIn(kStalls),
                         [](const auto& info) { return std::string(info.param.name); });

// Stop while the board holds a transfer it took part of: the stream ends
// without a word of the stall, nothing more is queued, and the board has a
// beginning of the stream.
TEST_F(StreamTest, StopDuringAStallQueuesNothingMore) {
    WaveLayout layout;
    layout.dataBytes = 40ull * kSmallBlock;
    rig.openFileWith(dir.writeWave("a.wav", layout));
    rig.board.holdTransfer(20, 7 * 512);
    play(rig.state);
    ASSERT_TRUE(rig.serveUntil([&] { return rig.board.transfersQueued() >= 20 + kRingDepth; }));
    stop(rig.state);
    const size_t queuedAtStop = rig.board.transfersQueued();
    ASSERT_TRUE(rig.waitForStreamEnd());

    EXPECT_EQ(rig.board.transfersQueued(), queuedAtStop);
    EXPECT_EQ(countEvents(rig.board, Event::Abort), 1u);
    EXPECT_TRUE(rig.screen.messages.empty());
    const std::vector<uint8_t> taken = rig.board.bytesTaken();
    const std::vector<uint8_t> stream = expectedStreamBytes(layout.dataBytes, kSmallBlock);
    EXPECT_EQ(taken.size(), 20 * kSmallBlock + 7 * 512);
    ASSERT_LE(taken.size(), stream.size());
    EXPECT_TRUE(std::equal(taken.begin(), taken.end(), stream.begin()));
    EXPECT_EQ(requestOrder(rig.board.events()).back(), "stop");
    EXPECT_EQ(rig.board.liveSlots(), 0u);
}

TEST_F(StreamTest, PacedBoardHasAllButOneTransferInFlightWhileDataRemains) {
    WaveLayout layout;
    layout.sampleRate = 192000;
    layout.dataBytes = 24ull * kLargeBlock;
    rig.openFileWith(dir.writeWave("a.wav", layout));
    // At the audio rate, as a real board plays: the worker has one block's
    // time (ringMilliseconds / kRingDepth) to refill a slot, which a loaded
    // test machine still gives it.
    rig.board.setCompletion(SimulatedBoard::Completion::Paced, 192000 * 6);
    playToEnd();
    EXPECT_EQ(rig.board.maxInFlight(), kRingDepth);
    const auto inFlight = rig.board.inFlightAtCompletions();
    ASSERT_EQ(inFlight.size(), 25u);
    // Until the last block is queued only the slot that just completed is
    // missing; after it the ring drains.
    EXPECT_GE(*std::min_element(inFlight.begin(), inFlight.end() - kRingDepth), kRingDepth - 1);
    EXPECT_EQ(rig.board.underruns(), 0u);
}

}  // namespace
}  // namespace morvane::test
