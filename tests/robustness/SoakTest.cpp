#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/WaveFixture.h"
#include "tests/fixtures/PlayerRig.h"
#include "tests/fixtures/StreamExpect.h"
#include "tests/robustness/ProcessCounts.h"

// One player, many Open File, Play, Stop cycles, as a long session would go:
// a few files in turn, the board instant or on a fast clock, Stop pressed at
// a random point or not at all. Every stream must end, leave the window and
// the board as they were, and have sent a beginning of the data chunk.

namespace morvane::test {
namespace {

#ifndef MORVANE_SOAK_DEFAULT_CYCLES
#define MORVANE_SOAK_DEFAULT_CYCLES 1000
#endif

unsigned envNumber(const char* name, unsigned fallback) {
    const char* text = std::getenv(name);
    return text && *text ? unsigned(std::strtoul(text, nullptr, 10)) : fallback;
}

struct Track {
    std::string path;
    uint64_t chunkBytes;
    uint32_t blockSize;
};

TEST(Soak, OpenPlayStopCyclesLeaveNothingBehind) {
    const unsigned cycles = envNumber("MORVANE_SOAK_CYCLES", MORVANE_SOAK_DEFAULT_CYCLES);
    const unsigned seed = envNumber("MORVANE_SOAK_SEED", std::random_device{}());
    std::cout << "soak: " << cycles << " cycles, MORVANE_SOAK_SEED=" << seed << "\n";
    SCOPED_TRACE("MORVANE_SOAK_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);

    TempDir dir;
    auto track = [&dir](const char* name, uint32_t hz, uint64_t data, uint64_t trailing) {
        WaveLayout layout;
        layout.sampleRate = hz;
        layout.dataBytes = data;
        layout.trailingBytes = trailing;
        return Track{dir.writeWave(name, layout), data, blockSizeAtRate(hz)};
    };
    // Each more than 15 blocks long from its data offset on.
    const std::vector<Track> tracks = {
        track("remainder.wav", 48000, 16ull * kSmallBlock + 100, 0),
        track("exact.wav", 44100, 20ull * kSmallBlock, 0),
        track("large-blocks.wav", 192000, 16ull * kLargeBlock + 6, 0),
        track("short-chunk.wav", 96000, 3ull * kSmallBlock + 10, 14ull * kSmallBlock),
    };

    PlayerRig rig;
    const size_t fdsBefore = openHandles();
    const size_t threadsBefore = liveThreads();

    for (unsigned cycle = 0; cycle < cycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        const Track& t = tracks[rng() % tracks.size()];
        const auto want = expectedTransfers(t.chunkBytes, t.blockSize);
        const bool paced = rng() % 2 == 0;
        // 0 presses Stop before the worker's first window call; past the end
        // of the stream, Stop is never pressed.
        const size_t stopAfter = rng() % (want.size() + 4);

        ASSERT_TRUE(rig.board.clearLog());
        rig.board.setCompletion(
            paced ? SimulatedBoard::Completion::Paced : SimulatedBoard::Completion::Instant,
            200'000'000);
        rig.openFileWith(t.path);
        ASSERT_TRUE(rig.screen.enabled[Button::Play]);
        const std::string fullTime = rig.screen.controls.timeText;

        const size_t queuedBefore = rig.board.transfersQueued();
        play(rig.state);
        ASSERT_TRUE(rig.screen.enabled[Button::Stop]);
        rig.serveUntil([&] {
            return rig.board.transfersQueued() >= queuedBefore + stopAfter ||
                   rig.state.workerThread.exited();
        });
        // The button is there to press only while the worker has not restored
        // the window.
        const bool pressed = rig.screen.enabled[Button::Stop];
        if (pressed) {
            stop(rig.state);
        }
        ASSERT_TRUE(rig.waitForStreamEnd(5000)) << "the stream did not end";

        EXPECT_TRUE(rig.screen.messages.empty());
        rig.expectRestored(fullTime);
        ASSERT_EQ(rig.board.inFlight(), 0u);

        const auto got = rig.board.bulkTransfers();
        EXPECT_EQ(chunkPrefixFault(got, t.chunkBytes, t.blockSize), "");
        if (!pressed) {
            EXPECT_EQ(got.size(), want.size()) << "a stream left alone plays to its end";
        }
        for (size_t i = 0; i < got.size() && i < want.size(); ++i) {
            ASSERT_EQ(got[i], want[i])
                << "transfer " << i << " of a stream stopped after " << stopAfter;
        }
        if (::testing::Test::HasFailure()) {
            return;  // the seed and the cycle are in the trace above
        }
    }

    EXPECT_EQ(openHandles(), fdsBefore) << "file descriptors left open";
    // The last worker has returned, but its thread may take a moment to go.
    for (int i = 0; i < 100 && liveThreads() != threadsBefore; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(liveThreads(), threadsBefore) << "threads left running";
}

}  // namespace
}  // namespace morvane::test
