#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "device/LibusbUsbLayer.h"
#include "doubles/FaultyAudioFile.h"
#include "doubles/ScriptedView.h"
#include "doubles/UsbfsBoard.h"
#include "fixtures/WaveFixture.h"
#include "player/Commands.h"
#include "player/PlayerState.h"
#include "player/Transport.h"
#include "player/UiCallQueue.h"
#include "stream/StreamTiming.h"
#include "tests/fixtures/HeardStream.h"
#include "tests/fixtures/StreamExpect.h"

// Pause, resume and seek on the real libusb layer, to a board emulated at the
// usbfs level: the board is never stopped for them, and what it hears is the
// file's data in order, with silence put in and moves to frames.

namespace morvane::test {
namespace {

using Event = UsbfsBoard::Event;

struct TransportPlayer {
    TransportPlayer() { initialise(state); }
    ~TransportPlayer() {
        if (!state.workerThread.exited()) {
            stop(state);
            waitForStreamEnd();
        }
    }

    void openFileWith(const std::string& path) {
        screen.fileAnswers.push_back(path);
        openFile(state);
    }
    bool serveUntil(const std::function<bool()>& done, unsigned timeoutMs = 20000) {
        return queue.serveUntil(done, timeoutMs);
    }
    bool waitForStreamEnd() {
        return serveUntil([this] { return state.workerThread.exited(); });
    }
    // Serves the worker until the board has been given `blocks` more.
    bool serveWhileBoardGets(size_t blocks) {
        const size_t until = board.bulkSubmitted() + blocks;
        return serveUntil([&] { return board.bulkSubmitted() >= until; });
    }
    size_t requests(uint8_t request) const {
        const std::vector<Event> events = board.controlRequests();
        return size_t(std::count_if(events.begin(), events.end(),
                                    [&](const Event& e) { return e.setup.bRequest == request; }));
    }

    UsbfsBoard board;
    LibusbUsbLayer usb;
    FaultyAudioFile file;
    ScriptedView screen;
    UiCallQueue queue{screen};
    PlayerState state{queue, usb, file};
};

std::vector<uint8_t> chunk(uint64_t bytes) {
    std::vector<uint8_t> out(bytes);
    for (uint64_t i = 0; i < bytes; ++i) {
        out[i] = sampleByte(i);
    }
    return out;
}

constexpr uint32_t kHz = 192000;
constexpr uint64_t kBytesPerSecond = uint64_t(kHz) * kBytesPerFrame;

class TransportUsbfsTest : public ::testing::Test {
  protected:
    std::string writeWave(uint32_t hz, uint64_t dataBytes) {
        WaveLayout layout;
        layout.sampleRate = hz;
        layout.dataBytes = dataBytes;
        return dir.writeWave("stream.wav", layout);
    }

    TempDir dir;
};

// Paused mid-stream, the board gets silence and keeps its start; resumed, it
// hears the rest of the file from the first byte it had not taken.
TEST_F(TransportUsbfsTest, APauseMidStreamPutsSilenceInAndLosesNoByte) {
    TransportPlayer player;
    constexpr uint64_t kData = 50ull * kLargeBlock + 6 * 1001;
    player.openFileWith(writeWave(kHz, kData));
    player.board.setCompletion(UsbfsBoard::Completion::Paced, kHz);
    play(player.state);
    ASSERT_TRUE(player.serveWhileBoardGets(20));

    pause(player.state);
    EXPECT_EQ(playback(player.state).state, PlaybackState::Paused);
    const std::string frozen = player.screen.controls.timeText;
    // The ring is queued again at once; then eight blocks of silence.
    ASSERT_TRUE(player.serveWhileBoardGets(kRingDepth + 8));
    EXPECT_EQ(player.screen.controls.timeText, frozen) << "the time stands while paused";
    resume(player.state);
    EXPECT_EQ(playback(player.state).state, PlaybackState::Playing);
    ASSERT_TRUE(player.waitForStreamEnd());

    const Heard heard = hearFrames(player.board.bytesTaken(), chunk(kData));
    ASSERT_EQ(heard.fault, "");
    ASSERT_EQ(heard.stretches.size(), 2u);
    EXPECT_EQ(heard.stretches[0].from + heard.stretches[0].bytes, heard.stretches[1].from);
    EXPECT_GE(heard.silence, 7ull * kLargeBlock);
    EXPECT_EQ(player.requests(VR_START), 1u);
    EXPECT_EQ(player.requests(VR_STOP), 1u);
    EXPECT_TRUE(player.screen.messages.empty());
    EXPECT_EQ(playback(player.state).state, PlaybackState::Stopped);
}

// Forward past the middle, then back near the start: the board hears each
// place from its frame, and the file to its end from the last.
TEST_F(TransportUsbfsTest, SeeksForwardAndBackLandOnTheFramesOfTheirTimes) {
    TransportPlayer player;
    constexpr uint64_t kData = 6ull * kBytesPerSecond;
    player.openFileWith(writeWave(kHz, kData));
    player.board.setCompletion(UsbfsBoard::Completion::Paced, 4 * kHz);
    play(player.state);
    ASSERT_TRUE(player.serveWhileBoardGets(12));

    constexpr uint64_t kForward = 4123457;  // micros
    constexpr uint64_t kBack = 1000001;
    seekTo(player.state, kForward);
    EXPECT_EQ(playback(player.state).positionMicros, kForward);
    ASSERT_TRUE(player.serveUntil([&] {
        return playback(player.state).positionMicros > kForward + 100000 &&
               player.state.moves.movePending() == false;
    }));
    seekTo(player.state, kBack);
    ASSERT_TRUE(player.waitForStreamEnd());

    auto frameAt = [](uint64_t micros) { return micros * kHz / 1000000 * kBytesPerFrame; };
    const Heard heard =
        hearFrames(player.board.bytesTaken(), chunk(kData), {frameAt(kForward), frameAt(kBack)});
    ASSERT_EQ(heard.fault, "");
    EXPECT_EQ(heard.starts(), (std::vector<uint64_t>{0, frameAt(kForward), frameAt(kBack)}));
    EXPECT_EQ(heard.stretches.back().from + heard.stretches.back().bytes, kData);
    EXPECT_EQ(player.requests(VR_START), 1u);
    EXPECT_EQ(player.requests(VR_STOP), 1u);
}

// A pause of 20 s of the board's time (a board running ten times fast, so
// the test takes two): the board is started once and stopped once, at the
// end, and the file goes on whole after it.
TEST_F(TransportUsbfsTest, ALongPauseNeverStopsTheBoard) {
    TransportPlayer player;
    constexpr uint32_t kFast = 10;
    constexpr uint64_t kData = 40ull * kLargeBlock;
    player.openFileWith(writeWave(kHz, kData));
    player.board.setCompletion(UsbfsBoard::Completion::Paced, kFast * kHz);
    play(player.state);
    ASSERT_TRUE(player.serveWhileBoardGets(20));
    pause(player.state);
    ASSERT_TRUE(player.serveWhileBoardGets(20 * kBytesPerSecond / kLargeBlock + 2 * kRingDepth));
    EXPECT_EQ(player.requests(VR_STOP), 0u);
    resume(player.state);
    ASSERT_TRUE(player.waitForStreamEnd());

    const Heard heard = hearFrames(player.board.bytesTaken(), chunk(kData));
    ASSERT_EQ(heard.fault, "");
    EXPECT_EQ(heard.stretches.size(), 2u);
    EXPECT_GE(heard.silence, 20 * kBytesPerSecond);
    EXPECT_EQ(player.requests(VR_START), 1u);
    EXPECT_EQ(player.requests(VR_STOP), 1u);
    EXPECT_TRUE(player.screen.messages.empty());
}

}  // namespace
}  // namespace morvane::test
