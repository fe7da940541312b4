#include <gtest/gtest.h>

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
        EXPECT_EQ(rig.state.streamEnd.load() == StreamEnd::FileTooSmall, c.tooSmall);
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

}  // namespace
}  // namespace morvane::test
