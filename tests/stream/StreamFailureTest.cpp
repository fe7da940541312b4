#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/AllocationFault.h"
#include "fixtures/WaveFixture.h"
#include "stream/StreamWorker.h"
#include "stream/TransferRing.h"
#include "tests/fixtures/PlayerRig.h"
#include "tests/fixtures/StreamExpect.h"
#include "wave/FileCause.h"

namespace morvane::test {
namespace {

using Event = SimulatedBoard::Event;
using Clock = std::chrono::steady_clock;
constexpr uint64_t kChunk = 120ull * kSmallBlock;  // the fixture's data chunk
constexpr size_t kStreamTransfers = 121;           // its blocks and a block of zeros

// On Windows the player holds the file with no sharing, so no other program
// can cut it while it streams; elsewhere the hold is advisory and a cut file
// ends the stream where the file now ends.
#ifdef _WIN32
constexpr bool kOthersCanCutTheFile = false;
#else
constexpr bool kOthersCanCutTheFile = true;
#endif

// Cuts the file as another program would, while the player streams it.
void cutFile(const std::string& path, uint64_t size) {
    std::error_code ec;
    std::filesystem::resize_file(path, size, ec);
    EXPECT_EQ(!ec, kOthersCanCutTheFile) << ec.message();
}

bool sentStop(const SimulatedBoard& board) {
    const auto requests = board.controlRequests();
    return !requests.empty() && requests.back().setup.bRequest == VR_STOP;
}

bool sentStart(const SimulatedBoard& board) {
    for (const Event& e : board.controlRequests()) {
        if (e.setup.bRequest == VR_START) {
            return true;
        }
    }
    return false;
}

class PlayFailureTest : public ::testing::Test {
  protected:
    TempDir dir;
    PlayerRig rig;
    std::string path;
    std::string fullTime;

    void SetUp() override {
        WaveLayout layout;
        layout.dataBytes = kChunk;
        path = dir.writeWave("a.wav", layout);
        rig.openFileWith(path);
        fullTime = rig.screen.controls.timeText;
        ASSERT_TRUE(rig.screen.enabled[Button::Play]);
    }

    void expectFileLoadedState() {
        EXPECT_TRUE(rig.screen.enabled[Button::OpenFile]);
        EXPECT_TRUE(rig.screen.enabled[Button::Play]);
        EXPECT_FALSE(rig.screen.enabled[Button::Stop]);
    }
};

TEST_F(PlayFailureTest, AbsentBoardLeavesTheButtonsAsTheyWere) {
    rig.board.setPresent(false);
    play(rig.state);
    EXPECT_EQ(rig.screen.messages, std::vector<std::string>{kMsgNoDevice});
    expectFileLoadedState();
    EXPECT_TRUE(rig.state.workerThread.exited());
}

// The board's endpoints, and whether Play finds its bulk OUT endpoint among
// them: the address alone counts, not its number (0x82 is IN) nor its place.
struct Endpoints {
    const char* name;
    std::vector<uint8_t> addresses;
    bool streams;
};

void PrintTo(const Endpoints& row, std::ostream* os) {
    *os << row.name;
}

class PlayEndpointTest : public PlayFailureTest, public ::testing::WithParamInterface<Endpoints> {};

TEST_P(PlayEndpointTest, PlayStreamsToEndpointTwoOrSaysThereIsNone) {
    rig.board.setEndpoints(GetParam().addresses);
    const size_t requestsBefore = rig.board.controlRequests().size();
    play(rig.state);
    if (!GetParam().streams) {
        EXPECT_EQ(rig.screen.messages, std::vector<std::string>{kMsgNoBulkEndpoint});
        EXPECT_EQ(rig.board.controlRequests().size(), requestsBefore);
        EXPECT_EQ(rig.board.transfersQueued(), 0u);
        EXPECT_FALSE(rig.board.isOpen());
        expectFileLoadedState();
        return;
    }
    ASSERT_TRUE(rig.waitForStreamEnd());
    EXPECT_TRUE(rig.screen.messages.empty());
    EXPECT_EQ(rig.board.bulkTransfers(), expectedTransfers(kChunk, kSmallBlock));
    for (const Event& e : rig.board.events()) {
        if (e.kind == Event::Bulk || e.kind == Event::Reset || e.kind == Event::Abort) {
            EXPECT_EQ(e.endpoint, kBulkOutAddress);
        }
    }
    rig.expectRestored(fullTime);
}

const Endpoints kEndpointCases[] = {
    {"no_endpoint_2", {0x86, 0x04}, false},
    {"only_IN_endpoints", {0x82, 0x86}, false},
    {"endpoint_2_and_its_IN_twin", {0x02, 0x82}, true},
};
INSTANTIATE_TEST_SUITE_P(Boards, PlayEndpointTest, ::testing::ValuesIn(kEndpointCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayFailureTest, FileThatCannotBeReopenedIsToldAndNothingStreams) {
    rig.screen.controls.path = dir.file("gone.wav");
    play(rig.state);
    EXPECT_EQ(rig.screen.messages,
              std::vector<std::string>{cantOpenFileMessage(dir.file("gone.wav"), 2)});
    EXPECT_FALSE(sentStart(rig.board));
    EXPECT_FALSE(rig.board.isOpen());
    expectFileLoadedState();
}

TEST_F(PlayFailureTest, WorkerThatCannotStartSendsNoStartAndFreesTheFile) {
    rig.state.workerThread.refuseStartForTesting = true;
    play(rig.state);
    EXPECT_EQ(rig.screen.messages, std::vector<std::string>{kMsgCantStartWorker});
    EXPECT_FALSE(sentStart(rig.board));
    EXPECT_FALSE(rig.file.isOpen());
    EXPECT_FALSE(rig.board.isOpen());
    expectFileLoadedState();

    // No stream is under way: a file dropped on the window opens, and Play
    // streams it once the thread can be had.
    rig.state.workerThread.refuseStartForTesting = false;
    EXPECT_TRUE(openFileAvailable(rig.state));
    ASSERT_TRUE(openFileFrom(rig.state, path));
    EXPECT_TRUE(rig.screen.enabled[Button::Play]);
    play(rig.state);
    ASSERT_TRUE(rig.waitForStreamEnd());
    EXPECT_EQ(rig.board.bulkTransfers(), expectedTransfers(kChunk, kSmallBlock));
}

// The fault table: one row a fault a stream can meet, and what the user must
// be left with. Each row plays the file on a board running at eight times the
// audio rate and strikes at the row's moment. Afterwards:
// - the stream has ended within a second of the fault (a board that stops
//   completing takes the two half-second waits that tell it from a slow one);
// - the window is back in the file-loaded state and shows the play time;
// - the user has been told once, in one message, where there is something to
//   tell;
// - the board and the file are released, no transfer is left in flight, and
//   what reached the board is a beginning of the data chunk, padded with zeros
//   only in its final block;
// - the next Play streams the file again, or says the board is gone.
// Faults that stop Play before any stream are the tests above; the board
// absent at Open File is OpenFileTest.AbsentBoardIsReportedAfterTheRateIsShown.
// Leaks are LeakSanitizer's to find, in the sanitizer build of this table.
using Transfers = std::vector<std::vector<uint8_t>>;
enum class Says { Nothing, DeviceLost, NotResponding, ReadError, OutOfMemory };

// What a row's stream does besides its message.
enum Traits : unsigned {
    kStreams = 1,     // some of the chunk reaches the board
    kBoardGone = 2,   // the board is gone when the stream ends
    kSlowToTell = 4,  // the board stops completing rather than fails
    kFileCut = 8,     // the file is shorter afterwards
};

struct Fault {
    const char* name;
    std::function<void(PlayerRig&)> arrange;  // before Play
    std::function<bool(PlayerRig&)> when;     // the fault's moment; none: Play
    std::function<void(PlayerRig&, const std::string& path)> strike;  // at that moment
    Says says;
    unsigned traits;
    std::function<void(PlayerRig&, const Transfers&)> check;  // what else must hold
};

void PrintTo(const Fault& row, std::ostream* os) {
    *os << row.name;
}

std::function<bool(PlayerRig&)> queued(size_t n) {
    return [n](PlayerRig& r) { return r.board.transfersQueued() >= n; };
}

void vanishAtStopRequest(PlayerRig& r) {
    r.board.onControl([&board = r.board](const SetupPacket& setup) {
        if (setup.bRequest == VR_STOP) {
            board.unplug();
        }
    });
}

std::vector<std::string> messagesFor(Says says, const std::string& path) {
    switch (says) {
        case Says::Nothing:
            break;
        case Says::DeviceLost:
            return {kMsgDeviceLost};
        case Says::NotResponding:
            return {kMsgDeviceNotResponding};
        case Says::ReadError:
            return {"Can't read file " + path + ", error = 10"};  // the hard I/O cause
        case Says::OutOfMemory:
            return {kMsgOutOfMemory};
    }
    return {};
}

// clang-format off
const Fault kFaults[] = {
    {"board_unplugged", {}, queued(24), [](PlayerRig& r, auto&) { r.board.unplug(); },
     Says::DeviceLost, kStreams | kBoardGone, {}},
    {"board_vanishes_at_a_refill", [](PlayerRig& r) { r.board.vanishAfterTransfers(30); },
     queued(30), {}, Says::DeviceLost, kStreams | kBoardGone, {}},
    {"board_stops_completing", {}, queued(24),
     [](PlayerRig& r, auto&) { r.board.setCompletion(SimulatedBoard::Completion::Never); },
     Says::NotResponding, kStreams | kSlowToTell, {}},
    {"read_error", [](PlayerRig& r) { r.file.failReadsAt = 40ull * kSmallBlock + 17; },
     queued(40), {}, Says::ReadError, kStreams,
     [](PlayerRig& r, const Transfers&) {
         EXPECT_EQ(r.board.transfersQueued(), 40u) << "nothing goes out after the error";
     }},
    {"no_memory_for_the_ring",
     [](PlayerRig&) { failAllocationAt(0, "ring buffer"); }, {}, {},
     Says::OutOfMemory, 0, {}},
    {"board_vanishes_while_priming",
     [](PlayerRig& r) {
         r.board.setCompletion(SimulatedBoard::Completion::Never);
         r.board.vanishAfterTransfers(5);
     },
     queued(5), {}, Says::DeviceLost, kBoardGone, {}},
    {"board_vanishes_while_draining", {}, queued(kStreamTransfers),
     [](PlayerRig& r, auto&) { r.board.unplug(); }, Says::DeviceLost, kStreams | kBoardGone,
     {}},
    {"board_vanishes_at_the_stop_request_after_Stop", vanishAtStopRequest, queued(24),
     [](PlayerRig& r, auto&) { stop(r.state); }, Says::Nothing, kStreams | kBoardGone, {}},
    {"board_vanishes_at_the_stop_request_at_the_end",
     [](PlayerRig& r) {
         vanishAtStopRequest(r);
         r.board.setCompletion(SimulatedBoard::Completion::Instant);
     },
     {}, {}, Says::Nothing, kStreams | kBoardGone,
     [](PlayerRig&, const Transfers& got) { EXPECT_EQ(got.size(), kStreamTransfers); }},
    {"board_never_completes",
     [](PlayerRig& r) { r.board.setCompletion(SimulatedBoard::Completion::Never); }, {}, {},
     Says::NotResponding, kSlowToTell, {}},
    {"read_error_in_the_first_block", [](PlayerRig& r) { r.file.failReadsAt = 0; }, {}, {},
     Says::ReadError, 0,
     [](PlayerRig& r, const Transfers&) { EXPECT_EQ(r.board.transfersQueued(), 0u); }},
    {"read_error_in_the_rings_last_block",
     [](PlayerRig& r) {
         r.board.setCompletion(SimulatedBoard::Completion::Instant);
         r.file.failReadsAt = 15ull * kSmallBlock + 100;
     },
     {}, {}, Says::ReadError, kStreams,
     [](PlayerRig& r, const Transfers& got) {
         EXPECT_EQ(got.size(), 15u);
         EXPECT_EQ(r.board.transfersQueued(), 15u);
     }},
    {"file_truncated_ahead_of_the_reader",
     // The reader is held in its second read, before byte 30 blocks in.
     [](PlayerRig& r) { r.file.setStalls({{30ull * kSmallBlock, std::chrono::milliseconds(20000)}}); },
     [](PlayerRig& r) { return r.file.stalled(); },
     [](PlayerRig& r, const std::string& path) {
         cutFile(path, r.state.wave.dataOffset + 60 * kSmallBlock + 123);
         r.file.releaseStalls();
     },
     Says::Nothing, kStreams | kFileCut,
     [](PlayerRig&, const Transfers& got) {
         // The stream ends where the reader finds the file's end, as with a
         // short file.
         EXPECT_EQ(firstDifference(joined(got), expectedStreamBytes(kOthersCanCutTheFile
                                                                        ? 60ull * kSmallBlock + 123
                                                                        : kChunk,
                                                                    kSmallBlock)),
                   "");
     }},
    {"file_truncated_behind_the_reader", {}, queued(24),
     [](PlayerRig& r, const std::string& path) {
         cutFile(path, r.state.wave.dataOffset + 10 * kSmallBlock);
     },
     Says::Nothing, kStreams | kFileCut,
     [](PlayerRig&, const Transfers& got) {
         if (!kOthersCanCutTheFile) {
             EXPECT_EQ(firstDifference(joined(got), expectedStreamBytes(kChunk, kSmallBlock)), "");
             return;
         }
         // What the reader had read before goes out, then one block of zeros ends it.
         ASSERT_GE(got.size(), 25u);
         EXPECT_EQ(got.back(), std::vector<uint8_t>(kSmallBlock, 0));
     }},
};
// clang-format on

class StreamFaultTest : public PlayFailureTest, public ::testing::WithParamInterface<Fault> {
  protected:
    // Whole again where a row cut it: a file left at 15 blocks or fewer would
    // end the program. Removed first: MinGW's copy_file refuses to overwrite.
    void restoreFile() {
        std::filesystem::remove(path);
        std::filesystem::copy_file(original, path);
    }

    std::string original;
};

TEST_P(StreamFaultTest, FaultsInAStreamEndItPromptlyAndLeaveThePlayerUsable) {
    const Fault& c = GetParam();
    original = dir.file("original.wav");
    std::filesystem::copy_file(path, original);
    std::vector<std::string> told = messagesFor(c.says, path);

    rig.board.setCompletion(SimulatedBoard::Completion::Paced, 48000 * 6 * 8);
    if (c.arrange) {
        c.arrange(rig);
    }
    play(rig.state);
    Clock::time_point faultAt = Clock::now();
    if (c.when) {
        ASSERT_TRUE(rig.serveUntil([&] { return c.when(rig); }, 5000));
        faultAt = Clock::now();
        if (c.strike) {
            c.strike(rig, path);
        }
    }
    ASSERT_TRUE(rig.waitForStreamEnd(5000)) << "the stream did not end";
    const auto took = Clock::now() - faultAt;
    stopFailingAllocations();
    const auto limit = (c.traits & kSlowToTell)
                           ? std::chrono::milliseconds(2 * kTransferWaitMs + 600)
                           : std::chrono::milliseconds(1000);
    // A cut file is no fault to end on: what the reader has read plays.
    if (!(c.traits & kFileCut)) {
        EXPECT_LT(took, limit);
    }

    EXPECT_EQ(rig.screen.messages, told);
    EXPECT_EQ(sentStop(rig.board), !(c.traits & kBoardGone));
    // A board lost mid-stream is sent nothing more: no endpoint reset either.
    if (c.says == Says::DeviceLost) {
        const std::vector<Event> events = rig.board.events();
        EXPECT_EQ(std::count_if(events.begin(), events.end(),
                                [](const Event& e) { return e.kind == Event::Reset; }),
                  0);
    }
    rig.expectRestored(fullTime);

    const Transfers got = rig.board.bulkTransfers();
    EXPECT_EQ(!got.empty(), (c.traits & kStreams) != 0);
    EXPECT_EQ(chunkPrefixFault(got, kChunk, kSmallBlock), "");
    if (c.check) {
        c.check(rig, got);
    }

    // The player is as good as before: Play streams the file again from its
    // start, or says the board is gone and leaves the buttons.
    rig.file.failReadsAt = UINT64_MAX;
    rig.board.setCompletion(SimulatedBoard::Completion::Instant);
    if (c.traits & kFileCut) {
        restoreFile();
    }
    play(rig.state);
    if (c.traits & kBoardGone) {
        told.push_back(kMsgNoDevice);
        EXPECT_EQ(rig.screen.messages, told);
        EXPECT_TRUE(rig.state.workerThread.exited());
    } else {
        ASSERT_TRUE(rig.waitForStreamEnd(5000));
        EXPECT_EQ(rig.screen.messages, told);
        const Transfers all = rig.board.bulkTransfers();
        EXPECT_EQ(Transfers(all.begin() + std::ptrdiff_t(got.size()), all.end()),
                  expectedTransfers(kChunk, kSmallBlock));
    }
    expectFileLoadedState();
}

INSTANTIATE_TEST_SUITE_P(Faults, StreamFaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// Play and its stream with each of their allocations failing in turn, until
// a stream needs none that fails: each failure ends as running out of memory
// (or, for the worker thread, as a thread that cannot be started), with the
// board stopped if it was started, and everything released.
TEST_F(PlayFailureTest, EachAllocationOnAStreamsWayFailsSoftly) {
    size_t failures = 0;
    for (size_t n = 0;; ++n) {
        PlayerRig r;
        r.openFileWith(path);
        failAllocationAt(n);
        play(r.state);
        const bool ended = r.waitForStreamEnd(5000);
        const std::string failed = failedAllocation() ? failedAllocation() : "";
        stopFailingAllocations();
        ASSERT_TRUE(ended);
        if (failed.empty()) {
            EXPECT_TRUE(r.screen.messages.empty());
            EXPECT_EQ(r.board.bulkTransfers(), expectedTransfers(kChunk, kSmallBlock));
            break;
        }
        SCOPED_TRACE("allocation " + std::to_string(n) + ": " + failed);
        ++failures;
        const bool noThread = failed == "worker thread";
        EXPECT_EQ(r.screen.messages,
                  std::vector<std::string>{noThread ? kMsgCantStartWorker : kMsgOutOfMemory});
        EXPECT_EQ(sentStart(r.board), !noThread);
        EXPECT_EQ(sentStop(r.board), !noThread);
        r.expectRestored(fullTime);
        EXPECT_EQ(chunkPrefixFault(r.board.bulkTransfers(), kChunk, kSmallBlock), "");
    }
    EXPECT_GE(failures, 2u + kRingDepth) << "the thread, the ring and its buffers";
}

TEST_F(PlayFailureTest, BoardUnpluggedBetweenOpenFileAndPlay) {
    rig.board.unplug();
    play(rig.state);
    EXPECT_EQ(rig.screen.messages, std::vector<std::string>{kMsgNoDevice});
    expectFileLoadedState();
}

}  // namespace
}  // namespace morvane::test
