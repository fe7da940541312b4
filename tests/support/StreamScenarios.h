#pragma once

// The stream scenarios every board the player can stream to must pass, as a
// type-parameterised suite: tests/stream/ runs it on the in-process simulated
// board, tests/usbfs/ on the real libusb layer and a board emulated at the
// usbfs level. A player type P is the window as the tests run it (the test's
// thread serves the worker's window calls) over one kind of board, with:
//
//   ScriptedView screen;  PlayerState state;
//   void openFileWith(const std::string& path);
//   bool waitForStreamEnd(unsigned timeoutMs = 10000);
//   bool serveUntil(const std::function<bool()>& done, unsigned timeoutMs = 10000);
//   // the board:
//   void pace(uint32_t hz);   // take the audio as fast as it plays at hz
//   void unpace();            // take every transfer at once
//   std::vector<std::string> requestOrder() const;       // see StreamExpect.h
//   std::vector<std::vector<uint8_t>> controlData() const;  // each request's data stage
//   std::vector<std::vector<uint8_t>> bulkTransfers() const;
//   size_t bulkQueued() const;
//   size_t underruns() const;
//   // the queue cancelled, the endpoint reset, then the stop request and the
//   // board released, and no audio sent after the cancel:
//   bool cancelledThenStopped() const;
//   bool released() const;  // board closed, every transfer back

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "doubles/WaveFixture.h"
#include "player/Commands.h"
#include "tests/support/StreamExpect.h"

namespace morvane::test {

// A test that streams a file of `dataBytes` sample bytes at `hz`; each
// writeWave writes the one file again.
class StreamFileTest : public ::testing::Test {
  protected:
    TempDir dir;

    std::string writeWave(uint32_t hz, uint64_t dataBytes) {
        WaveLayout layout;
        layout.sampleRate = hz;
        layout.dataBytes = dataBytes;
        return dir.writeWave("stream.wav", layout);
    }
};

template <typename Player>
class StreamScenarios : public StreamFileTest {
  protected:
    // The window after a stream: back in the file-loaded state, the file's
    // play time shown, the bar at 0.
    static void expectRestored(Player& p, const std::string& fullTime) {
        EXPECT_TRUE(p.screen.enabled[Button::OpenFile]);
        EXPECT_TRUE(p.screen.enabled[Button::Play]);
        EXPECT_FALSE(p.screen.enabled[Button::Stop]);
        EXPECT_EQ(p.screen.progressPos, 0);
        EXPECT_EQ(p.screen.controls.timeText, fullTime);
        EXPECT_TRUE(p.released());
    }
};

TYPED_TEST_SUITE_P(StreamScenarios);

TYPED_TEST_P(StreamScenarios, AWholeStreamReachesTheBoardInWholeBlocksInOrder) {
    const struct {
        const char* name;
        uint32_t hz;
        uint64_t dataBytes;
        uint8_t rateCode;
        int32_t progressMax;
    } cases[] = {
        {"48k, a remainder", 48000, 20ull * kSmallBlock + 100, 1, 19},
        {"192k, whole blocks", 192000, 17ull * kLargeBlock, 5, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TypeParam player;
        player.openFileWith(this->writeWave(c.hz, c.dataBytes));
        const std::string fullTime = player.screen.controls.timeText;
        play(player.state);
        ASSERT_TRUE(player.waitForStreamEnd());

        EXPECT_EQ(player.requestOrder(),
                  (std::vector<std::string>{"rate", "coef", "start", "bulk", "stop"}));
        const std::vector<std::vector<uint8_t>> control = player.controlData();
        ASSERT_EQ(control.size(), 4u);
        EXPECT_EQ(control[0], std::vector<uint8_t>{c.rateCode});
        const std::vector<uint8_t> defaults = {0xFF, 0xFF, 0xFF, 0x3F, 0, 0, 0, 0, 0, 0,
                                               0,    0,    0,    0,    0, 0, 0, 0, 0, 0};
        EXPECT_EQ(control[1], defaults);
        EXPECT_TRUE(control[2].empty());
        EXPECT_TRUE(control[3].empty());

        const auto got = player.bulkTransfers();
        const auto want = expectedTransfers(c.dataBytes, blockSizeAtRate(c.hz));
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i], want[i]) << "transfer " << i;
        }

        EXPECT_EQ(player.screen.progressMin, 0);
        EXPECT_EQ(player.screen.progressMax, c.progressMax);
        // The count-down reaches zero while the last blocks are still queued,
        // and the file's play time is shown again at the end.
        const auto& times = player.screen.timeTexts;
        EXPECT_NE(std::find(times.begin(), times.end(), "00:00:00"), times.end());
        EXPECT_TRUE(player.screen.messages.empty());
        this->expectRestored(player, fullTime);
    }
}

TYPED_TEST_P(StreamScenarios, StopCancelsTheQueueStopsTheBoardAndAFreshPlayStartsOver) {
    TypeParam player;
    const uint64_t dataBytes = 60ull * kSmallBlock;
    player.openFileWith(this->writeWave(96000, dataBytes));
    const std::string fullTime = player.screen.controls.timeText;
    player.pace(96000);
    play(player.state);
    ASSERT_TRUE(player.serveUntil([&] { return player.bulkQueued() >= 20; }));

    stop(player.state);
    EXPECT_FALSE(player.screen.enabled[Button::Stop]);
    EXPECT_FALSE(player.screen.enabled[Button::Play]);
    const size_t queuedAtStop = player.bulkQueued();
    ASSERT_TRUE(player.waitForStreamEnd());

    // At most the refill under way when Stop came went out after it.
    EXPECT_LE(player.bulkQueued(), queuedAtStop + 1);
    EXPECT_TRUE(player.cancelledThenStopped());
    EXPECT_EQ(player.requestOrder().back(), "stop");
    EXPECT_TRUE(player.screen.messages.empty());
    this->expectRestored(player, fullTime);
    // What the board received is the chunk's beginning, block by block.
    const auto first = player.bulkTransfers();
    EXPECT_EQ(chunkPrefixFault(first, dataBytes, kSmallBlock), "");

    player.unpace();
    play(player.state);
    ASSERT_TRUE(player.waitForStreamEnd());
    const auto all = player.bulkTransfers();
    const auto want = expectedTransfers(dataBytes, kSmallBlock);
    ASSERT_EQ(all.size() - first.size(), want.size());
    EXPECT_EQ(all[first.size()], want.front());
    EXPECT_EQ(all.back(), want.back());
}

TYPED_TEST_P(StreamScenarios, ABusyWindowDoesNotLetTheBoardRunDry) {
    TypeParam player;
    player.openFileWith(this->writeWave(96000, 30ull * kSmallBlock));
    player.pace(96000);
    int stores = 0;
    player.screen.onCall = [&](const char* call) {
        if (std::string(call) == "storeToControls" && ++stores == 5) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    };
    play(player.state);
    ASSERT_TRUE(player.waitForStreamEnd());
    EXPECT_EQ(player.underruns(), 0u);
}

REGISTER_TYPED_TEST_SUITE_P(StreamScenarios, AWholeStreamReachesTheBoardInWholeBlocksInOrder,
                            StopCancelsTheQueueStopsTheBoardAndAFreshPlayStartsOver,
                            ABusyWindowDoesNotLetTheBoardRunDry);

}  // namespace morvane::test
