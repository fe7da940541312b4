#include <gtest/gtest.h>

#include <chrono>

#include "stream/StreamWorker.h"
#include "stream/TransferRing.h"
#include "tests/support/PlayerRig.h"
#include "tests/support/WaveFixture.h"

namespace morvane::test {
namespace {

using Event = SimulatedBoard::Event;
using Clock = std::chrono::steady_clock;
constexpr uint32_t kSmall = 24576;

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
        WaveSpec spec;
        spec.dataBytes = 120ull * kSmall;
        path = dir.writeWave("a.wav", spec);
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

// Faults during a stream: each ends it within about a second, as Stop would,
// restores the window and then says once what happened.
TEST_F(PlayFailureTest, FaultsMidStreamEndItPromptlyAndSayWhy) {
    const struct {
        const char* name;
        std::function<void(PlayerRig&)> arrange;
        std::function<void(PlayerRig&)> midStream;  // once 24 transfers are queued
        std::string message;
        bool streams;
    } cases[] = {
        {"board unplugged", {}, [](PlayerRig& r) { r.board.unplug(); }, kMsgDeviceLost, true},
        {"board vanishes at a refill",
         [](PlayerRig& r) { r.board.vanishAfterTransfers(30); },
         {},
         kMsgDeviceLost,
         true},
        {"board stops completing",
         {},
         [](PlayerRig& r) { r.board.setCompletion(SimulatedBoard::Completion::Never); },
         kMsgDeviceNotResponding,
         true},
        {"read error",
         [](PlayerRig& r) { r.file.failReadsAt = 40ull * kSmall + 17; },
         {},
         "",  // filled in below
         true},
        {"no memory for the ring",
         [](PlayerRig&) { TransferRing::refuseAllocationForTesting = true; },
         {},
         kMsgOutOfMemory,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRig r;
        r.openFileWith(path);
        r.board.setCompletion(SimulatedBoard::Completion::Paced, 48000 * 6 * 8);
        if (c.arrange) {
            c.arrange(r);
        }
        play(r.state);
        Clock::time_point faultAt = Clock::now();
        if (c.midStream) {
            ASSERT_TRUE(r.serveUntil([&] { return r.board.transfersQueued() >= 24; }));
            faultAt = Clock::now();
            c.midStream(r);
        }
        ASSERT_TRUE(r.waitForStreamEnd(5000));
        TransferRing::refuseAllocationForTesting = false;
        const auto took = Clock::now() - faultAt;
        EXPECT_LT(took, std::chrono::milliseconds(c.midStream ? 1600 : 4000));

        const std::string message =
            c.message.empty() ? formatMessage(kMsgCantReadFile, path, 10) : c.message;
        EXPECT_EQ(r.screen.messages, std::vector<std::string>{message});
        if (message != kMsgDeviceLost) {
            EXPECT_TRUE(sentStop(r.board));
        }
        EXPECT_TRUE(r.screen.enabled[Button::OpenFile]);
        EXPECT_TRUE(r.screen.enabled[Button::Play]);
        EXPECT_FALSE(r.screen.enabled[Button::Stop]);
        EXPECT_EQ(r.screen.controls.timeText, fullTime);
        EXPECT_EQ(r.screen.progressPos, 0);
        EXPECT_FALSE(r.board.isOpen());
        EXPECT_FALSE(r.file.isOpen());
        EXPECT_EQ(r.board.liveSlots(), 0u);
        EXPECT_EQ(r.board.inFlight(), 0u);
        EXPECT_EQ(!r.board.bulkTransfers().empty(), c.streams);

        // Whatever reached the board is the chunk's beginning, block by block.
        const auto got = r.board.bulkTransfers();
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].size(), kSmall);
            for (size_t b = 0; b < kSmall; b += 997) {
                ASSERT_EQ(got[i][b], sampleByte(i * kSmall + b)) << i;
            }
        }
    }
}

TEST_F(PlayFailureTest, BoardUnpluggedBetweenOpenFileAndPlay) {
    rig.board.unplug();
    play(rig.state);
    EXPECT_EQ(rig.screen.messages, std::vector<std::string>{kMsgNoDevice});
    expectFileLoadedState();
}

}  // namespace
}  // namespace morvane::test
