#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "device/AllocationFault.h"
#include "stream/StreamWorker.h"
#include "stream/TransferRing.h"
#include "tests/support/PlayerRig.h"
#include "tests/support/StreamExpect.h"
#include "tests/support/WaveFixture.h"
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

TEST_F(PlayFailureTest, BoardWithoutEndpointTwoIsToldAndClosed) {
    rig.board.setEndpoints({0x86, 0x04});
    const size_t requestsBefore = rig.board.controlRequests().size();
    play(rig.state);
    EXPECT_EQ(rig.screen.messages, std::vector<std::string>{kMsgNoBulkEndpoint});
    EXPECT_EQ(rig.board.controlRequests().size(), requestsBefore);
    EXPECT_TRUE(rig.board.bulkTransfers().empty());
    EXPECT_FALSE(rig.board.isOpen());
    expectFileLoadedState();
}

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
}

// The fault table: one row a fault a stream can meet, and what the user must
// be left with. Each row plays its own copy of the file on a board running at
// eight times the audio rate and strikes at the row's moment. Afterwards:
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
TEST_F(PlayFailureTest, FaultsInAStreamEndItPromptlyAndLeaveThePlayerUsable) {
    using Transfers = std::vector<std::vector<uint8_t>>;
    enum class Says { Nothing, DeviceLost, NotResponding, ReadError, OutOfMemory };
    const uint32_t dataOffset = rig.state.wave.dataOffset;
    auto queued = [](size_t n) {
        return [n](PlayerRig& r) { return r.board.transfersQueued() >= n; };
    };
    auto vanishAtStopRequest = [](PlayerRig& r) {
        r.board.onControl([&board = r.board](const SetupPacket& setup) {
            if (setup.bRequest == VR_STOP) {
                board.unplug();
            }
        });
    };

    // What a row's stream does besides its message.
    enum Traits : unsigned {
        kStreams = 1,     // some of the chunk reaches the board
        kBoardGone = 2,   // the board is gone when the stream ends
        kSlowToTell = 4,  // the board stops completing rather than fails
        kFileCut = 8,     // the file is shorter afterwards
    };
    // clang-format off
    const struct {
        const char* name;
        std::function<void(PlayerRig&)> arrange;  // before Play
        std::function<bool(PlayerRig&)> when;     // the fault's moment; none: Play
        std::function<void(PlayerRig&, const std::string& path)> strike;  // at that moment
        Says says;
        unsigned traits;
        std::function<void(PlayerRig&, const Transfers&)> check;  // what else must hold
    } cases[] = {
        {"board unplugged", {}, queued(24), [](PlayerRig& r, auto&) { r.board.unplug(); },
         Says::DeviceLost, kStreams | kBoardGone, {}},
        {"board vanishes at a refill", [](PlayerRig& r) { r.board.vanishAfterTransfers(30); },
         queued(30), {}, Says::DeviceLost, kStreams | kBoardGone, {}},
        {"board stops completing", {}, queued(24),
         [](PlayerRig& r, auto&) { r.board.setCompletion(SimulatedBoard::Completion::Never); },
         Says::NotResponding, kStreams | kSlowToTell, {}},
        {"read error", [](PlayerRig& r) { r.file.failReadsAt = 40ull * kSmallBlock + 17; },
         queued(40), {}, Says::ReadError, kStreams,
         [](PlayerRig& r, const Transfers&) {
             EXPECT_EQ(r.board.transfersQueued(), 40u) << "nothing goes out after the error";
         }},
        {"no memory for the ring",
         [](PlayerRig&) { failAllocationAt(0, "ring buffer"); }, {}, {},
         Says::OutOfMemory, 0, {}},
        {"board vanishes while priming",
         [](PlayerRig& r) {
             r.board.setCompletion(SimulatedBoard::Completion::Never);
             r.board.vanishAfterTransfers(5);
         },
         queued(5), {}, Says::DeviceLost, kBoardGone, {}},
        {"board vanishes while draining", {}, queued(kStreamTransfers),
         [](PlayerRig& r, auto&) { r.board.unplug(); }, Says::DeviceLost, kStreams | kBoardGone,
         {}},
        {"board vanishes at the stop request after Stop", vanishAtStopRequest, queued(24),
         [](PlayerRig& r, auto&) { stop(r.state); }, Says::Nothing, kStreams | kBoardGone, {}},
        {"board vanishes at the stop request at the end",
         [&](PlayerRig& r) {
             vanishAtStopRequest(r);
             r.board.setCompletion(SimulatedBoard::Completion::Instant);
         },
         {}, {}, Says::Nothing, kStreams | kBoardGone,
         [](PlayerRig&, const Transfers& got) { EXPECT_EQ(got.size(), kStreamTransfers); }},
        {"board never completes",
         [](PlayerRig& r) { r.board.setCompletion(SimulatedBoard::Completion::Never); }, {}, {},
         Says::NotResponding, kSlowToTell, {}},
        {"read error in the first block", [](PlayerRig& r) { r.file.failReadsAt = 0; }, {}, {},
         Says::ReadError, 0,
         [](PlayerRig& r, const Transfers&) { EXPECT_EQ(r.board.transfersQueued(), 0u); }},
        {"read error in the ring's last block",
         [](PlayerRig& r) {
             r.board.setCompletion(SimulatedBoard::Completion::Instant);
             r.file.failReadsAt = 15ull * kSmallBlock + 100;
         },
         {}, {}, Says::ReadError, kStreams,
         [](PlayerRig& r, const Transfers& got) {
             EXPECT_EQ(got.size(), 15u);
             EXPECT_EQ(r.board.transfersQueued(), 15u);
         }},
        {"file truncated ahead of the reader", {}, queued(24),
         [dataOffset](PlayerRig&, const std::string& path) {
             cutFile(path, dataOffset + 60 * kSmallBlock + 123);
         },
         Says::Nothing, kStreams | kFileCut,
         [](PlayerRig&, const Transfers& got) {
             // The stream ends where the file now does, as with a short file.
             EXPECT_EQ(got, expectedTransfers(kOthersCanCutTheFile ? 60ull * kSmallBlock + 123
                                                                   : kChunk, kSmallBlock));
         }},
        {"file truncated behind the reader", {}, queued(24),
         [dataOffset](PlayerRig&, const std::string& path) {
             cutFile(path, dataOffset + 10 * kSmallBlock);
         },
         Says::Nothing, kStreams | kFileCut,
         [](PlayerRig&, const Transfers& got) {
             if (!kOthersCanCutTheFile) {
                 EXPECT_EQ(got, expectedTransfers(kChunk, kSmallBlock));
                 return;
             }
             // What was read before goes out, then one block of zeros ends it.
             ASSERT_GE(got.size(), 25u);
             EXPECT_EQ(got.back(), std::vector<uint8_t>(kSmallBlock, 0));
         }},
    };
    // clang-format on
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string copy = dir.file("row" + std::to_string(row++) + ".wav");
        std::filesystem::copy_file(path, copy);
        std::vector<std::string> told = [&]() -> std::vector<std::string> {
            switch (c.says) {
                case Says::Nothing:
                    return {};
                case Says::DeviceLost:
                    return {kMsgDeviceLost};
                case Says::NotResponding:
                    return {kMsgDeviceNotResponding};
                case Says::ReadError:
                    return {formatMessage(kMsgCantReadFile, copy, kCauseHardIO)};
                case Says::OutOfMemory:
                    return {kMsgOutOfMemory};
            }
            return {};
        }();

        PlayerRig r;
        r.openFileWith(copy);
        r.board.setCompletion(SimulatedBoard::Completion::Paced, 48000 * 6 * 8);
        if (c.arrange) {
            c.arrange(r);
        }
        play(r.state);
        Clock::time_point faultAt = Clock::now();
        if (c.when) {
            ASSERT_TRUE(r.serveUntil([&] { return c.when(r); }, 5000));
            faultAt = Clock::now();
            if (c.strike) {
                c.strike(r, copy);
            }
        }
        ASSERT_TRUE(r.waitForStreamEnd(5000)) << "the stream did not end";
        const auto took = Clock::now() - faultAt;
        stopFailingAllocations();
        const auto limit = (c.traits & kSlowToTell)
                               ? std::chrono::milliseconds(2 * kTransferWaitMs + 600)
                               : std::chrono::milliseconds(1000);
        // A file nobody could cut plays to its end: there was no fault to end on.
        if (!(c.traits & kFileCut) || kOthersCanCutTheFile) {
            EXPECT_LT(took, limit);
        }

        EXPECT_EQ(r.screen.messages, told);
        EXPECT_EQ(sentStop(r.board), !(c.traits & kBoardGone));
        r.expectRestored(fullTime);

        const Transfers got = r.board.bulkTransfers();
        EXPECT_EQ(!got.empty(), (c.traits & kStreams) != 0);
        EXPECT_EQ(chunkPrefixFault(got, kChunk, kSmallBlock), "");
        if (c.check) {
            c.check(r, got);
        }

        // The player is as good as before: Play streams the file again from
        // its start (put back whole where it was cut: a file left at 15 blocks
        // or fewer would end the program), or says the board is gone and
        // leaves the buttons.
        r.file.failReadsAt = UINT64_MAX;
        r.board.setCompletion(SimulatedBoard::Completion::Instant);
        if (c.traits & kFileCut) {
            // Removed first: MinGW's copy_file refuses to overwrite.
            std::filesystem::remove(copy);
            std::filesystem::copy_file(path, copy);
        }
        play(r.state);
        if (c.traits & kBoardGone) {
            told.push_back(kMsgNoDevice);
            EXPECT_EQ(r.screen.messages, told);
            EXPECT_TRUE(r.state.workerThread.exited());
        } else {
            ASSERT_TRUE(r.waitForStreamEnd(5000));
            EXPECT_EQ(r.screen.messages, told);
            const Transfers all = r.board.bulkTransfers();
            EXPECT_EQ(Transfers(all.begin() + got.size(), all.end()),
                      expectedTransfers(kChunk, kSmallBlock));
        }
        EXPECT_TRUE(r.screen.enabled[Button::OpenFile]);
        EXPECT_TRUE(r.screen.enabled[Button::Play]);
        EXPECT_FALSE(r.screen.enabled[Button::Stop]);
    }
}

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
    EXPECT_GE(failures, 2u + RING_DEPTH) << "the thread, the ring and its buffers";
}

TEST_F(PlayFailureTest, BoardUnpluggedBetweenOpenFileAndPlay) {
    rig.board.unplug();
    play(rig.state);
    EXPECT_EQ(rig.screen.messages, std::vector<std::string>{kMsgNoDevice});
    expectFileLoadedState();
}

}  // namespace
}  // namespace morvane::test
