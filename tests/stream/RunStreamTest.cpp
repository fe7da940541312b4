// A run of files streamed as one by the worker, on the in-process board, set
// up as a terminal front end does: the run's files checked, the first loaded
// by Open File, then Play with the run.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "fixtures/WaveFixture.h"
#include "player/FileCheck.h"
#include "stream/StreamWorker.h"
#include "tests/fixtures/PlayerRig.h"
#include "tests/fixtures/StreamExpect.h"
#include "texts/Texts.h"
#include "wave/FileCause.h"
#include "wave/LocalAudioFile.h"

namespace morvane::test {
namespace {

class RunStreamTest : public ::testing::Test {
  protected:
    TempDir dir;
    PlayerRig rig;
    std::string fullTime;  // the first file's play time, as Open File showed it

    std::string wave(const std::string& name, uint64_t dataBytes, uint32_t hz = 48000) {
        WaveLayout layout;
        layout.dataBytes = dataBytes;
        layout.sampleRate = hz;
        return dir.writeWave(name, layout);
    }

    // Writes `bytes` to a file beside `path` and renames it over `path`, as a
    // tag editor saves.
    void replaceByRename(const std::string& path, const std::vector<uint8_t>& bytes) {
        const std::string temporary = dir.write("replacing.tmp", bytes);
        std::filesystem::rename(temporary, path);
    }

    // The run's files checked as the front end checks them, from the rate
    // button selected now.
    std::vector<RunFile> checked(const std::vector<std::string>& paths) {
        std::vector<RunFile> run;
        WaveInfo wave;
        for (const std::string& path : paths) {
            LocalAudioFile file;
            const FileCheck c = checkFile(file, path, rig.screen.controls.rateIndex, wave);
            run.push_back({path, wave, c.fileSize});
        }
        return run;
    }

    // Open File on the first of `paths`, then Play with the run; `during`
    // runs on this thread once the stream has started.
    void playRun(const std::vector<std::string>& paths,
                 const std::function<void()>& during = nullptr) {
        const int32_t selected = rig.screen.controls.rateIndex;
        std::vector<RunFile> run = checked(paths);
        rig.openFileWith(paths.front());
        fullTime = rig.screen.controls.timeText;
        morvane::playRun(rig.state, std::move(run), selected);
        if (during) {
            during();
        }
        ASSERT_TRUE(rig.waitForStreamEnd());
    }

    // Holds the reader in the first file's read of byte `at` until `change`
    // has been made, then lets it go on: the change lands while the first
    // file plays, before any later file's turn.
    std::function<void()> whileTheFirstPlays(uint64_t at, std::function<void()> change) {
        rig.file.setStalls({{at, std::chrono::milliseconds(20000)}});
        return [this, change = std::move(change)] {
            ASSERT_TRUE(rig.serveUntil([&] { return rig.file.stalled(); }));
            change();
            rig.file.releaseStalls();
        };
    }

    std::vector<uint8_t> sent() const { return joined(rig.board.bulkTransfers()); }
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
    EXPECT_EQ(firstDifference(sent(), expectedRunBytes({readable, readable}, kSmallBlock)), "");
    EXPECT_EQ(requestOrder(rig.board.events()),
              (std::vector<std::string>{"rate", "coef", "start", "bulk", "stop"}));
    rig.expectRestored(fullTime);
}

TEST_F(RunStreamTest, AFileThatCannotGoToItsDataIsClosedBeforeTheNextOpens) {
    const uint64_t bytes = 20ull * kSmallBlock;
    const std::string a = wave("a.wav", bytes);
    const std::string b = wave("b.wav", bytes);
    const std::string c = wave("c.wav", bytes);
    // b's header reads, and the seek to its data fails.
    rig.file.failSeeksIn = b;
    rig.file.failSeeksFrom = 44;
    playRun({a, b, c});

    EXPECT_EQ(rig.screen.runFiles, (std::vector<std::string>{a, b + " left out", c}));
    EXPECT_EQ(rig.screen.messages,
              (std::vector<std::string>{formatMessage(kMsgCantOpenFile, b, kCauseBadSeek)}));
    EXPECT_EQ(firstDifference(sent(), expectedRunBytes({bytes, bytes}, kSmallBlock)), "");
    const std::vector<std::string> calls = rig.file.calls();
    const auto failed = std::find(calls.begin(), calls.end(), "failed seek");
    ASSERT_NE(failed, calls.end());
    const auto closed = std::find(failed, calls.end(), "close");
    EXPECT_LT(closed, std::find(failed, calls.end(), "open"));
    EXPECT_FALSE(rig.file.isOpen());
    rig.expectRestored(fullTime);
}

TEST_F(RunStreamTest, TheProgressFollowsTheFilePlaying) {
    // The window shows the newest state whenever it looks: a board on a clock
    // (four times 48k), so that every second is there to be seen.
    rig.board.setCompletion(SimulatedBoard::Completion::Paced, 4 * 6 * 48000);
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
    EXPECT_EQ(firstDifference(sent(), expectedRunBytes({first, second}, kSmallBlock)), "");
    EXPECT_EQ(fullTime, "00:00:02");
    rig.expectRestored(fullTime);
}

TEST_F(RunStreamTest, AFileOfWholeBlocksCountsDownToZeroBeforeTheNextIsNamed) {
    // The first file is exactly 40 blocks: its mark and the next file's lie
    // on a block's edge.
    const std::string a = wave("a.wav", 40ull * kSmallBlock);
    const std::string b = wave("b.wav", 3ull * 6 * 48000);
    size_t timesWhenBNamed = 0;
    rig.screen.onCall = [&](const char* call) {
        // Called before the view adds the name: a is named already.
        if (std::string(call) == "showRunFile" && rig.screen.runFiles.size() == 1) {
            timesWhenBNamed = rig.screen.timeTexts.size();
        }
    };
    playRun({a, b});
    rig.screen.onCall = nullptr;
    ASSERT_GT(timesWhenBNamed, 0u);
    EXPECT_EQ(rig.screen.timeTexts[timesWhenBNamed - 1], "00:00:00");
}

TEST_F(RunStreamTest, FilesWithOtherHeadersEachPlayTheirOwnDataChunk) {
    // The first with a LIST chunk before its data, the second without, the
    // third with a chunk after its data that is not audio.
    WaveLayout withList;
    withList.dataBytes = 20ull * kSmallBlock + 5;
    withList.listBytesBefore = 200;
    WaveLayout plain;
    plain.dataBytes = 7ull * kSmallBlock + 1;
    WaveLayout trailing;
    trailing.dataBytes = 9ull * kSmallBlock;
    trailing.trailingBytes = 5000;
    playRun({dir.writeWave("a.wav", withList), dir.writeWave("b.wav", plain),
             dir.writeWave("c.wav", trailing)});

    EXPECT_EQ(firstDifference(sent(), expectedRunBytes(
                                          {withList.dataBytes, plain.dataBytes, trailing.dataBytes},
                                          kSmallBlock)),
              "");
    EXPECT_TRUE(rig.screen.messages.empty());
}

TEST_F(RunStreamTest, TheRunFollowsTheRateButtonNotTheFilesRates) {
    // 32 kHz and 22.05 kHz select no button of their own: both play at 48k.
    rig.selectRate(4);
    const uint64_t first = 30ull * kSmallBlock + 3;
    const uint64_t second = 11ull * kSmallBlock;
    playRun({wave("a.wav", first, 32000), wave("b.wav", second, 22050)});
    EXPECT_EQ(firstDifference(sent(), expectedRunBytes({first, second}, kSmallBlock)), "");
    EXPECT_EQ(requestOrder(rig.board.events()),
              (std::vector<std::string>{"rate", "coef", "start", "bulk", "stop"}));
}

TEST_F(RunStreamTest, AFileRewrittenWhileTheFirstPlaysIsPlayedAsItIsNow) {
    // A tag editor's save: the same audio, a LIST chunk of 1017 bytes (and
    // its pad byte) before the data, renamed over the file.
    const uint64_t bytes = 30ull * kLargeBlock + 7;
    const std::string a = wave("a.wav", bytes, 192000);
    const std::string b = wave("b.wav", bytes, 192000);
    const std::string c = wave("c.wav", bytes, 192000);
    WaveLayout tagged;
    tagged.sampleRate = 192000;
    tagged.dataBytes = bytes;
    tagged.listBytesBefore = 1017;
    playRun({a, b, c}, whileTheFirstPlays(17ull * kLargeBlock,
                                          [&] { replaceByRename(b, waveBytes(tagged)); }));

    EXPECT_EQ(firstDifference(sent(), expectedRunBytes({bytes, bytes, bytes}, kLargeBlock)), "");
    EXPECT_EQ(rig.screen.runFiles, (std::vector<std::string>{a, b, c}));
    EXPECT_TRUE(rig.screen.messages.empty());
}

TEST_F(RunStreamTest, AFileThatNoLongerPassesAtItsTurnIsLeftOutWithItsMessages) {
    const uint64_t bytes = 30ull * kLargeBlock;
    WaveLayout mono;
    mono.sampleRate = 192000;
    mono.channels = 1;
    mono.bitsPerSample = 16;
    mono.dataBytes = bytes;
    WaveLayout slower;
    slower.sampleRate = 44100;
    slower.dataBytes = bytes;
    const std::string text = "Just some notes, not audio.\n";
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<std::string> messages;  // after the path
    } cases[] = {
        {"a text file",
         std::vector<uint8_t>(text.begin(), text.end()),
         {"This is not a AUDIO file!"}},
        {"mono 16-bit",
         waveBytes(mono),
         {"This file is not a STEREO data!", "Wave file must be 24bit!"}},
        {"44.1k",
         waveBytes(slower),
         {"Can't play ? with the files before it: it has changed since it was checked, and "
          "now needs another rate button."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig.board.clearLog();
        rig.screen.runFiles.clear();
        rig.screen.messages.clear();
        const std::string a = wave("a.wav", bytes, 192000);
        const std::string b = wave("b.wav", bytes, 192000);
        const std::string d = wave("d.wav", bytes, 192000);
        playRun({a, b, d},
                whileTheFirstPlays(17ull * kLargeBlock, [&] { replaceByRename(b, c.bytes); }));
        EXPECT_EQ(rig.screen.runFiles, (std::vector<std::string>{a, b + " left out", d}));
        std::vector<std::string> want = c.messages;
        for (std::string& m : want) {
            const size_t at = m.find('?');
            if (at != std::string::npos) {
                m.replace(at, 1, b);
            }
        }
        EXPECT_EQ(rig.screen.messages, want);
        EXPECT_EQ(firstDifference(sent(), expectedRunBytes({bytes, bytes}, kLargeBlock)), "");
    }
}

TEST_F(RunStreamTest, ARipFinishedBeforeItsTurnIsPlayedWhole) {
    // Checked while the ripper had written only the header: data size 0.
    const uint64_t bytes = 25ull * kSmallBlock + 11;
    const std::string a = wave("a.wav", 40ull * kSmallBlock);
    WaveLayout started;
    started.dataBytes = 0;
    const std::string b = dir.writeWave("b.wav", started);
    WaveLayout finished;
    finished.dataBytes = bytes;
    playRun({a, b}, whileTheFirstPlays(17ull * kSmallBlock, [&] {
                // The ripper rewrites the file in place.
                const std::vector<uint8_t> whole = waveBytes(finished);
                std::FILE* f = std::fopen(b.c_str(), "r+b");
                ASSERT_NE(f, nullptr);
                std::fwrite(whole.data(), 1, whole.size(), f);
                std::fclose(f);
            }));
    EXPECT_EQ(firstDifference(sent(), expectedRunBytes({40ull * kSmallBlock, bytes}, kSmallBlock)),
              "");
    EXPECT_TRUE(rig.screen.messages.empty());
}

TEST_F(RunStreamTest, TheSizeIsAskedBeforeTheReaderReads) {
    // On a block device the size is learned by seeking, which would move
    // the position under a reader already reading.
    playRun({wave("a.wav", 20ull * kSmallBlock), wave("b.wav", 20ull * kSmallBlock)});
    const std::vector<std::string> calls = rig.file.calls();
    // Play's open, after Open File's.
    const auto playOpens =
        std::find(std::find(calls.begin(), calls.end(), "open") + 1, calls.end(), "open");
    ASSERT_NE(playOpens, calls.end());
    const auto size = std::find(playOpens, calls.end(), "size");
    const auto read = std::find(playOpens, calls.end(), "read");
    EXPECT_LT(size, read);
}

}  // namespace
}  // namespace morvane::test
