#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "fixtures/WaveFixture.h"
#include "stream/StreamWorker.h"
#include "tests/fixtures/PlayerRig.h"
#include "tests/fixtures/StreamExpect.h"

// A stream whose file cannot fill the ring ends before any audio goes out and
// tells its host so; what counts is the file's length from the data offset
// on, not the data chunk's.

namespace morvane::test {
namespace {

TEST(FileTooSmall, FifteenBlocksFromTheDataOffsetEndTheStreamSixteenDoNot) {
    TempDir dir;
    WaveLayout small;
    small.dataBytes = 15ull * kSmallBlock;
    WaveLayout enough;  // a short chunk in a longer file
    enough.dataBytes = 2ull * kSmallBlock;
    enough.trailingBytes = 14ull * kSmallBlock;
    WaveLayout oneByteMore;
    oneByteMore.dataBytes = 15ull * kSmallBlock + 1;
    const struct {
        const char* name;
        WaveLayout layout;
        bool tooSmall;
    } cases[] = {
        {"15 blocks", small, true},
        {"2 blocks in a file of 16", enough, false},
        {"15 blocks and a byte", oneByteMore, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRig rig;
        rig.openFileWith(dir.writeWave("play.wav", c.layout));
        play(rig.state);
        ASSERT_TRUE(rig.waitForStreamEnd());
        EXPECT_EQ(rig.state.requests.lastEnd() == StreamEnd::FileTooSmall, c.tooSmall);
        EXPECT_TRUE(rig.screen.messages.empty());
        EXPECT_FALSE(rig.board.isOpen());
        EXPECT_FALSE(rig.file.isOpen());
        const std::vector<std::string> order = requestOrder(rig.board.events());
        if (c.tooSmall) {
            // Started by Play, then stopped and released with no audio.
            EXPECT_EQ(order, (std::vector<std::string>{"rate", "coef", "start", "stop"}));
            EXPECT_TRUE(rig.board.bulkTransfers().empty());
        } else {
            EXPECT_EQ(order, (std::vector<std::string>{"rate", "coef", "start", "bulk", "stop"}));
        }
    }
}

// The source is one thread's at a time: the worker asks its size before the
// reader starts, and a stream too small never starts the reader at all, even
// when the size takes a while to learn.
TEST(FileTooSmall, OnlyTheWorkerUsesTheFileOfAStreamTooSmall) {
    TempDir dir;
    WaveLayout small;
    small.dataBytes = 15ull * kSmallBlock;
    PlayerRig rig;
    rig.openFileWith(dir.writeWave("play.wav", small));
    const size_t before = rig.file.calls().size();
    rig.file.sizeTakes = std::chrono::milliseconds(50);
    play(rig.state);
    ASSERT_TRUE(rig.waitForStreamEnd());
    ASSERT_EQ(rig.state.requests.lastEnd(), StreamEnd::FileTooSmall);
    const std::vector<std::string> calls = rig.file.calls();
    const std::vector<std::thread::id> callers = rig.file.callers();
    // From the size on, asked on the worker: Play's open and seek come before.
    const auto size = std::find(calls.begin() + long(before), calls.end(), "size");
    ASSERT_NE(size, calls.end());
    const size_t first = size_t(size - calls.begin());
    EXPECT_NE(callers[first], std::this_thread::get_id());
    for (size_t i = first; i < calls.size(); ++i) {
        EXPECT_EQ(callers[i], callers[first]) << calls[i] << ", call " << i;
    }
}

}  // namespace
}  // namespace morvane::test
