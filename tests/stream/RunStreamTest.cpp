// A run of files streamed as one by the worker, on the in-process board, set
// up as a terminal front end does: the run's files checked, the first loaded
// by Open File, then Play.

#include <gtest/gtest.h>

#include <algorithm>

#include "doubles/WaveFixture.h"
#include "stream/StreamWorker.h"
#include "tests/support/PlayerRig.h"
#include "tests/support/StreamExpect.h"
#include "wave/LocalAudioFile.h"
#include "wave/WaveHeaderReader.h"

namespace morvane::test {
namespace {

class RunStreamTest : public ::testing::Test {
  protected:
    TempDir dir;
    PlayerRig rig;
    std::string fullTime;  // the first file's play time, as Open File showed it

    std::string wave(const std::string& name, uint64_t dataBytes) {
        WaveLayout layout;
        layout.dataBytes = dataBytes;
        return dir.writeWave(name, layout);
    }

    // Plays `paths` as one run, each file as its check found it.
    void playRun(const std::vector<std::string>& paths) {
        for (const std::string& path : paths) {
            RunFile f;
            f.path = path;
            LocalAudioFile file;
            uint32_t cause = 0;
            if (file.open(path, cause)) {
                WaveHeaderReader::read(file, f.wave);
                f.fileSize = file.size();
            }
            rig.state.run.push_back(f);
        }
        rig.openFileWith(paths.front());
        fullTime = rig.screen.controls.timeText;
        play(rig.state);
        ASSERT_TRUE(rig.waitForStreamEnd());
    }
};

TEST_F(RunStreamTest, AFileThatCannotBeHadIsLeftOutAndTheRunGoesOn) {
    // Every file read fails at the same byte of it: each ends there, and a
    // file gone since its check is left out.
    const uint64_t readable = 5ull * kSmallBlock + 17;
    const std::string a = wave("a.wav", 20ull * kSmallBlock);
    const std::string gone = dir.file("gone.wav");
    const std::string b = wave("b.wav", 20ull * kSmallBlock);
    rig.file.failReadsAt = readable;
    playRun({a, gone, b});

    EXPECT_EQ(rig.screen.runFiles, (std::vector<std::string>{a, gone + " left out", b}));
    EXPECT_EQ(rig.screen.messages,
              (std::vector<std::string>{"Can't read file " + a + ", error = 10",
                                        "Can't open file " + gone + ", error = 2",
                                        "Can't read file " + b + ", error = 10"}));
    // What each file gave, the second from the next frame on; the stream
    // drains and stops as at any end.
    EXPECT_TRUE(joined(rig.board.bulkTransfers()) ==
                expectedRunBytes({readable, readable}, kSmallBlock));
    EXPECT_EQ(requestOrder(rig.board.events()),
              (std::vector<std::string>{"rate", "coef", "start", "bulk", "stop"}));
    rig.expectRestored(fullTime);
}

TEST_F(RunStreamTest, TheProgressFollowsTheFilePlaying) {
    // Two seconds of audio, then three.
    const uint64_t first = 2ull * 6 * 48000;
    const uint64_t second = 3ull * 6 * 48000;
    playRun({wave("a.wav", first), wave("b.wav", second)});

    const std::vector<std::string>& times = rig.screen.timeTexts;
    const auto firstEnds = std::find(times.begin(), times.end(), "00:00:00");
    ASSERT_NE(firstEnds, times.end());
    EXPECT_NE(std::find(times.begin(), firstEnds, "00:00:01"), firstEnds);
    // The second file's own time, counted down from its start.
    const auto secondStarts = std::find(firstEnds, times.end(), "00:00:03");
    ASSERT_NE(secondStarts, times.end());
    EXPECT_NE(std::find(secondStarts, times.end(), "00:00:00"), times.end());
    // The bar last ran over the second file's blocks.
    EXPECT_EQ(rig.screen.progressMax, int32_t(second / kSmallBlock - 1));
    EXPECT_TRUE(rig.screen.messages.empty());
    EXPECT_TRUE(joined(rig.board.bulkTransfers()) ==
                expectedRunBytes({first, second}, kSmallBlock));
    EXPECT_EQ(fullTime, "00:00:02");
    rig.expectRestored(fullTime);
}

}  // namespace
}  // namespace morvane::test
