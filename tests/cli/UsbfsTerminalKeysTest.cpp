// The shipped morvane-play run from a terminal (a pseudo-terminal the test
// types on), streaming to the board emulated at the usbfs level: the keys act
// on the real stream, and the terminal gets its mode back on every way out.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "device/VendorRequests.h"
#include "doubles/UsbfsBoard.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/FlacFixture.h"
#include "tests/cli/TerminalChild.h"
#include "tests/fixtures/DeliveryLines.h"
#include "tests/fixtures/StreamExpect.h"

namespace morvane::test {
namespace {

constexpr uint32_t kRate = 48000;
constexpr uint64_t kBytesPerSecond = uint64_t(kRate) * 6;
// The board plays this many times faster than the audio rate, so that a
// stream lasts while keys are typed but the test stays short.
constexpr uint32_t kPace = 8;
constexpr uint32_t kFastPace = 16;  // for files long enough to seek a minute in

const std::string kLeft = "\x1b[D";
const std::string kRight = "\x1b[C";
const std::string kDown = "\x1b[B";
const std::string kUp = "\x1b[A";

// A sanitizer's own handler takes a crash (after the program's) and ends
// the program with its report and a status, not by the signal.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerTakesCrashes = true;
#else
constexpr bool kSanitizerTakesCrashes = false;
#endif

bool inKeyMode(const termios& mode) {
    return (mode.c_lflag & (ICANON | ECHO)) == 0;
}

// The bytes without their zeros: what a stream carried of a file, whatever
// silence came between.
std::vector<uint8_t> withoutZeros(std::vector<uint8_t> bytes) {
    bytes.erase(std::remove(bytes.begin(), bytes.end(), uint8_t(0)), bytes.end());
    return bytes;
}

// The bytes without the silence the stream put between them: every run of
// zeros longer than the file's own (sampleByte gives scattered zeros, never
// 64 in a row).
std::vector<uint8_t> withoutSilence(const std::vector<uint8_t>& bytes) {
    constexpr size_t kSilence = 64;
    std::vector<uint8_t> out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        size_t zeros = 0;
        while (i + zeros < bytes.size() && bytes[i + zeros] == 0) {
            ++zeros;
        }
        if (zeros >= kSilence) {
            i += zeros;
        } else if (zeros > 0) {
            out.insert(out.end(), zeros, uint8_t(0));
            i += zeros;
        } else {
            out.push_back(bytes[i++]);
        }
    }
    return out;
}

std::vector<uint8_t> chunkBytes(uint64_t n) {
    std::vector<uint8_t> out(n);
    for (uint64_t i = 0; i < n; ++i) {
        out[i] = sampleByte(i);
    }
    return out;
}

std::vector<std::string> requestNames(const UsbfsBoard& board) {
    std::vector<std::string> names;
    for (const UsbfsBoard::Event& e : board.controlRequests()) {
        names.push_back(e.setup.bRequest == VR_START  ? "start"
                        : e.setup.bRequest == VR_STOP ? "stop"
                                                      : "config");
    }
    return names;
}

class UsbfsTerminalKeysTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Ctrl-\ and an abort end the program with a core dump otherwise.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        freshBoard();
    }

    // A board of its own for each run of the program.
    void freshBoard(uint32_t pace = kPace) {
        board.reset();
        board = std::make_unique<UsbfsBoard>();
        board->setCompletion(UsbfsBoard::Completion::Paced, pace * kRate);
    }

    std::string wave(const std::string& name, uint64_t dataBytes, uint32_t hz = kRate) {
        WaveLayout layout;
        layout.sampleRate = hz;
        layout.dataBytes = dataBytes;
        return dir.writeWave(name, layout);
    }

    // A file whose data is chunkBytes' with `mask` on them, so that files
    // of a run differ: its path, and its data.
    std::pair<std::string, std::vector<uint8_t>> maskedWave(const std::string& name,
                                                            uint64_t dataBytes, uint8_t mask) {
        WaveLayout layout;
        layout.sampleRate = kRate;
        layout.dataBytes = dataBytes;
        return writeMaskedWave(dir, name, layout, mask);
    }

    // Starts the program on `files` and returns once its stream runs, the
    // terminal in key mode.
    std::unique_ptr<TerminalChild> start(const std::vector<std::string>& args,
                                         const std::string& program = MORVANE_PLAY) {
        auto child = std::make_unique<TerminalChild>(program, args);
        before = child->modeBefore();
        EXPECT_TRUE(child->started());
        EXPECT_TRUE(board->waitForBulkSubmitted(18, 10000));
        EXPECT_TRUE(inKeyMode(child->mode())) << child->output();
        EXPECT_FALSE(inKeyMode(before));
        return child;
    }

    // Waits for `n` more blocks than the board has been given so far.
    void waitForBlocks(size_t n) {
        ASSERT_TRUE(board->waitForBulkSubmitted(board->bulkSubmitted() + n, 10000));
    }

    std::unique_ptr<UsbfsBoard> board;
    TempDir dir;
    termios before{};
};

TEST_F(UsbfsTerminalKeysTest, QStopsAsCtrlCDoesAndNoFileAfterPlays) {
    const std::string first = wave("first.wav", 40 * kBytesPerSecond);
    const std::string second = wave("second.wav", 40 * kBytesPerSecond, 44100);
    auto child = start({first, second});
    child->type("q");
    const TerminalChild::End end = child->finish();
    EXPECT_EQ(end.exitStatus, 0) << child->output();
    EXPECT_TRUE(sameMode(child->mode(), before));
    // One stream, stopped early, and the second file's never begun.
    EXPECT_EQ(requestNames(*board),
              (std::vector<std::string>{"config", "config", "start", "stop"}));
    EXPECT_LT(board->bytesTaken().size(), 40 * kBytesPerSecond);
    EXPECT_EQ(board->bulkPending(), 0u);
    EXPECT_FALSE(board->interfaceClaimed());
}

TEST_F(UsbfsTerminalKeysTest, EveryWayOutGivesTheTerminalItsModeBack) {
    struct WayOut {
        const char* name;
        std::string typed;
        int signal;  // sent from outside
        int exitStatus;
        int endingSignal;
    };
    const WayOut ways[] = {
        {"SIGTERM", "", SIGTERM, 0, 0},
        {"Ctrl-C typed", "\x03", 0, 0, 0},
        {"Ctrl-\\ typed", "\x1c", 0, -1, SIGQUIT},
        {"an abort", "", SIGABRT, -1, SIGABRT},
        {"a crash", "", SIGSEGV, -1, SIGSEGV},
    };
    for (const WayOut& way : ways) {
        SCOPED_TRACE(way.name);
        freshBoard();
        auto child = start({wave("file.wav", 20 * kBytesPerSecond)});
        child->type(way.typed);
        if (way.signal != 0) {
            child->sendSignal(way.signal);
        }
        const TerminalChild::End end = child->finish();
        if (way.endingSignal == SIGSEGV && kSanitizerTakesCrashes) {
            EXPECT_GT(end.exitStatus, 0) << child->output();
        } else {
            EXPECT_EQ(end.exitStatus, way.exitStatus) << child->output();
            EXPECT_EQ(end.signal, way.endingSignal);
        }
        EXPECT_TRUE(sameMode(child->mode(), before));
        if (way.exitStatus == 0) {
            EXPECT_EQ(requestNames(*board).back(), "stop");
        }
    }
}

TEST_F(UsbfsTerminalKeysTest, AStreamPlayedToItsEndGivesTheTerminalItsModeBack) {
    const uint64_t dataBytes = 3 * kBytesPerSecond + 10;
    auto child = start({wave("file.wav", dataBytes)});
    const TerminalChild::End end = child->finish();
    EXPECT_EQ(end.exitStatus, 0) << child->output();
    EXPECT_TRUE(sameMode(child->mode(), before));
    EXPECT_TRUE(board->bytesTaken() == expectedStreamBytes(dataBytes, kSmallBlock));
}

// Keys that come from a pipe are not the user's: standard input is left
// unread, and the stream plays to its end.
TEST_F(UsbfsTerminalKeysTest, StandardInputNotATerminalIsLeftAlone) {
    const uint64_t dataBytes = 2 * kBytesPerSecond + 10;
    ChildProcess::Setup setup;
    setup.args = {wave("file.wav", dataBytes)};
    ChildProcess::Redirects redirects;
    redirects.stdinPipe = " q" + kRight + "n";
    const ChildResult r = runChild(MORVANE_PLAY, setup, redirects);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(withoutStreamNotes(r.err), "");
    EXPECT_TRUE(board->bytesTaken() == expectedStreamBytes(dataBytes, kSmallBlock));
}

// Ctrl-Z under a shell's job control, which a program alone in its session
// does not have (its process group would be orphaned, and the stop key ignored).
TEST_F(UsbfsTerminalKeysTest, CtrlZGivesTheTerminalBackUntilTheProgramGoesOn) {
    const std::string script = "set -m; \"$0\" \"$@\"; echo \"<stopped $?>\"; read -r _; fg";
    auto child =
        start({"-c", script, MORVANE_PLAY, wave("file.wav", 40 * kBytesPerSecond)}, "/bin/bash");
    child->type("\x1a");
    ASSERT_NE(child->waitForOutput("<stopped 148>", 5000), std::string::npos) << child->output();
    EXPECT_TRUE(sameMode(child->mode(), before));
    // The shell's fg: in the foreground again, the program takes keys again.
    child->type("\n");
    bool back = false;
    for (int i = 0; i < 500 && !back; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        back = inKeyMode(child->mode());
    }
    EXPECT_TRUE(back);
    child->type("q");
    const TerminalChild::End end = child->finish();
    EXPECT_EQ(end.exitStatus, 0) << child->output();
    EXPECT_TRUE(sameMode(child->mode(), before));
    EXPECT_EQ(requestNames(*board).back(), "stop");
}

TEST_F(UsbfsTerminalKeysTest, SpacePausesWithTheLineSayingSoAndResumesWithNoByteLost) {
    const uint64_t dataBytes = 6 * kBytesPerSecond + 6;
    auto child = start({wave("file.wav", dataBytes)});
    child->type(" ");
    const size_t paused = child->waitForOutput("paused", 5000);
    ASSERT_NE(paused, std::string::npos) << child->output();
    // Silence while paused, once what the board had queued is aborted: it is
    // kept fed with zero blocks.
    // Looked at over 8 blocks at a time: how soon that begins is the bench's.
    bool silent = false;
    for (int look = 0; look < 10 && !silent; ++look) {
        const size_t heard = withoutZeros(board->bytesTaken()).size();
        waitForBlocks(8);
        silent = withoutZeros(board->bytesTaken()).size() == heard;
    }
    EXPECT_TRUE(silent);
    child->type(" ");
    const TerminalChild::End end = child->finish();
    EXPECT_EQ(end.exitStatus, 0) << child->output();
    EXPECT_TRUE(withoutZeros(board->bytesTaken()) == withoutZeros(chunkBytes(dataBytes)));
    EXPECT_EQ(requestNames(*board),
              (std::vector<std::string>{"config", "config", "start", "stop"}));
    EXPECT_TRUE(sameMode(child->mode(), before));
}

// The arrows typed while paused, so that they seek from exactly where the
// board stopped: what is skipped (less what is heard again) is their time,
// to a frame.
TEST_F(UsbfsTerminalKeysTest, TheArrowsSeekTheirTimeOfTheFilePlaying) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        int64_t netSkippedSeconds;  // less the time heard again
    };
    const Case cases[] = {
        {"Right", {kRight}, 10},
        {"Up", {kUp}, 60},
        {"Up, then Left", {kUp, kLeft}, 50},
        {"Up, then Down", {kUp, kDown}, 0},
        {"Right, Right, Left", {kRight, kRight, kLeft}, 10},
    };
    const uint64_t dataBytes = 75 * kBytesPerSecond;
    const std::vector<uint8_t> chunk = chunkBytes(dataBytes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshBoard(kFastPace);
        auto child = start({wave("file.wav", dataBytes)});
        child->type(" ");
        ASSERT_NE(child->waitForOutput("paused", 5000), std::string::npos);
        waitForBlocks(8);
        for (const std::string& key : c.keys) {
            child->type(key);
            waitForBlocks(4);
        }
        child->type(" ");
        const TerminalChild::End end = child->finish(30000);
        EXPECT_EQ(end.exitStatus, 0) << child->output();
        const std::vector<uint8_t> heard = withoutSilence(board->bytesTaken());
        const int64_t skipped = int64_t(chunk.size()) - int64_t(heard.size());
        const int64_t want = c.netSkippedSeconds * int64_t(kBytesPerSecond);
        EXPECT_LE(std::abs(skipped - want), 4 * 6) << skipped - want;
        // The stream plays on to the file's end from wherever it went.
        const size_t tail = std::min<size_t>(heard.size(), 5 * kBytesPerSecond);
        EXPECT_TRUE(
            std::equal(heard.end() - ptrdiff_t(tail), heard.end(), chunk.end() - ptrdiff_t(tail)));
        EXPECT_EQ(requestNames(*board),
                  (std::vector<std::string>{"config", "config", "start", "stop"}));
    }
}

// Right into a run of damaged FLAC frames: the board gets silence up to the
// first good frame after the time asked, and from that frame on every
// sample, none of the good audio lost.
TEST_F(UsbfsTerminalKeysTest, ASeekIntoDamagedFlacFramesGoesOnAtTheFirstGoodFrame) {
    FlacLayout layout;
    layout.sampleRate = kRate;
    layout.frames = 20ull * kRate;
    const FlacFile flac = encodeFlac(layout);
    ASSERT_FALSE(flac.bytes.empty());
    // Frames from 9 s to 15 s fail their CRC; 10 s on from the pause, near
    // the start, lands among them.
    const size_t firstBad = size_t(9 * kRate / layout.blockSize);
    const size_t firstGood = size_t(15 * kRate / layout.blockSize);
    std::vector<uint8_t> bytes = flac.bytes;
    for (size_t f = firstBad; f < firstGood; ++f) {
        bytes[(flac.frameStarts[f] + flac.frameStarts[f + 1]) / 2] ^= 0x42;
    }
    const std::vector<uint8_t> clean = boardBytes(flac.samples, 24);
    freshBoard(kFastPace);
    auto child = start({dir.write("damaged.flac", bytes)});
    child->type(" ");
    ASSERT_NE(child->waitForOutput("paused", 5000), std::string::npos);
    waitForBlocks(8);
    child->type(kRight);
    waitForBlocks(4);
    child->type(" ");
    const TerminalChild::End end = child->finish(30000);
    EXPECT_EQ(end.exitStatus, 1) << child->output();
    EXPECT_NE(child->output().find("damaged.flac is damaged: "), std::string::npos);
    // What played before the pause, then the file from its first good frame.
    const std::vector<uint8_t> heard = withoutSilence(board->bytesTaken());
    const size_t fromGood = firstGood * layout.blockSize * 6;
    const size_t rest = clean.size() - fromGood;
    ASSERT_GT(heard.size(), rest);
    const size_t before = heard.size() - rest;
    EXPECT_LT(before, 9 * kBytesPerSecond);
    EXPECT_TRUE(std::equal(heard.begin(), heard.begin() + ptrdiff_t(before), clean.begin()));
    EXPECT_EQ(
        firstDifference(std::vector<uint8_t>(heard.begin() + ptrdiff_t(before), heard.end()),
                        std::vector<uint8_t>(clean.begin() + ptrdiff_t(fromGood), clean.end())),
        "");
}

// In a run of two files at one rate: n and p move inside the one stream, to
// a file's first frame, and the run plays on from there to its end.
TEST_F(UsbfsTerminalKeysTest, NAndPGoToAFileOfTheRunAtItsFirstFrame) {
    struct Case {
        const char* name;
        size_t blocksFirst;  // heard of the first file before the keys
        std::vector<std::string> keys;
        bool endsWithBoth;  // else with the second file alone
    };
    const Case cases[] = {
        {"n", 0, {"n"}, false},
        {"n, then p inside the second's first 3 s", 0, {"n", "p"}, true},
        {"p after 3 s of the first", 60, {"p"}, true},
    };
    const uint64_t firstBytes = 16 * kBytesPerSecond;
    const uint64_t secondBytes = 3 * kBytesPerSecond + 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        freshBoard();
        auto child = start({wave("first.wav", firstBytes), wave("second.wav", secondBytes)});
        if (c.blocksFirst > 0) {
            waitForBlocks(c.blocksFirst);
        }
        for (const std::string& key : c.keys) {
            child->type(key);
            // The file moved to is heard: 1.4 s of it.
            waitForBlocks(16);
        }
        const TerminalChild::End end = child->finish();
        EXPECT_EQ(end.exitStatus, 0) << child->output();
        EXPECT_EQ(requestNames(*board),
                  (std::vector<std::string>{"config", "config", "start", "stop"}));
        // What came before the move, then the file moved to and the rest of
        // the run whole.
        const std::vector<uint8_t> taken = withoutZeros(board->bytesTaken());
        const std::vector<uint8_t> tail =
            withoutZeros(c.endsWithBoth ? expectedRunBytes({firstBytes, secondBytes}, kSmallBlock)
                                        : chunkBytes(secondBytes));
        ASSERT_GT(taken.size(), tail.size()) << child->output();
        EXPECT_TRUE(std::equal(tail.begin(), tail.end(), taken.end() - ptrdiff_t(tail.size())));
        if (!c.endsWithBoth) {
            EXPECT_LT(taken.size(), withoutZeros(chunkBytes(firstBytes)).size());
        }
    }
}

// n in the last seconds of a file, when the read-ahead already reads the
// next one: the file moved to is named, and an arrow then seeks in it.
TEST_F(UsbfsTerminalKeysTest, NInTheLastSecondsOfAFileNamesTheNextAndTheArrowsSeekInIt) {
    const uint64_t fileBytes = 40 * kBytesPerSecond;
    const auto [a, aData] = maskedWave("a.wav", fileBytes, 0x00);
    const auto [b, bData] = maskedWave("b.wav", fileBytes, 0xA5);
    const auto [c, cData] = maskedWave("c.wav", fileBytes, 0x3C);
    auto child = start({a, b, c});
    // 34 s into a, and the read-ahead 10 s ahead of the board, in b.
    waitForBlocks(34 * kBytesPerSecond / kSmallBlock - 18);
    child->type("n");
    // On a terminal the progress line names it.
    ASSERT_NE(child->waitForOutput(" b.wav", 5000), std::string::npos) << child->output();
    waitForBlocks(24);  // 2 s of b
    child->type(kRight);
    const TerminalChild::End end = child->finish(30000);
    EXPECT_EQ(end.exitStatus, 0) << child->output();

    // a from its start, b less the 10 s the arrow skipped, then c whole.
    const std::vector<uint8_t> heard = withoutSilence(board->bytesTaken());
    const size_t aHeard =
        size_t(std::mismatch(heard.begin(), heard.end(), aData.begin(), aData.end()).first -
               heard.begin());
    ASSERT_GE(heard.size(), aHeard + cData.size());
    EXPECT_TRUE(std::equal(cData.begin(), cData.end(), heard.end() - ptrdiff_t(cData.size())));
    const uint64_t bHeard = heard.size() - aHeard - cData.size();
    const uint64_t bSkipped = fileBytes - bHeard;
    // The arrow goes from the time shown, which the board may be a block past.
    EXPECT_LE(bSkipped, 10 * kBytesPerSecond + uint64_t{4} * 6) << bSkipped;
    EXPECT_GE(bSkipped, 10 * kBytesPerSecond - kBytesPerSecond / 2) << bSkipped;
    EXPECT_EQ(requestNames(*board),
              (std::vector<std::string>{"config", "config", "start", "stop"}));
}

// n on track 1 of an album image: the board goes on with track 2's first
// frame in the same stream, and plays the album to its end from there.
TEST_F(UsbfsTerminalKeysTest, NOnTrack1LandsOnTrack2sFirstFrameInTheSameStream) {
    freshBoard(kFastPace);
    const uint64_t trackBytes = 20 * kBytesPerSecond;
    const std::string image = wave("image.wav", 3 * trackBytes);
    const std::string sheetText =
        "FILE \"image.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
        "TRACK 02 AUDIO\nINDEX 01 00:20:00\nTRACK 03 AUDIO\nINDEX 01 00:40:00\n";
    const std::string cue =
        dir.write("image.cue", std::vector<uint8_t>(sheetText.begin(), sheetText.end()));
    auto child = start({cue});
    waitForBlocks(2 * kBytesPerSecond / kSmallBlock);
    child->type("n");
    ASSERT_NE(child->waitForOutput("track 02", 5000), std::string::npos) << child->output();
    const TerminalChild::End end = child->finish(30000);
    EXPECT_EQ(end.exitStatus, 0) << child->output();
    EXPECT_NE(child->output().find("track 03"), std::string::npos) << child->output();

    const std::vector<uint8_t> all = chunkBytes(3 * trackBytes);
    const std::vector<uint8_t> heard = withoutSilence(board->bytesTaken());
    const size_t track1Heard = size_t(
        std::mismatch(heard.begin(), heard.end(), all.begin(), all.end()).first - heard.begin());
    EXPECT_LT(track1Heard, trackBytes);
    ASSERT_EQ(heard.size() - track1Heard, 2 * trackBytes);
    EXPECT_TRUE(std::equal(heard.begin() + ptrdiff_t(track1Heard), heard.end(),
                           all.begin() + ptrdiff_t(trackBytes)));
    EXPECT_EQ(requestNames(*board),
              (std::vector<std::string>{"config", "config", "start", "stop"}));
}

// The arrows in a FLAC file of a run, morvane-play's way with several files:
// typed while paused, a Right skips its 10 s to a frame, as in a file alone.
TEST_F(UsbfsTerminalKeysTest, AnArrowInAFlacFileOfARunSeeksItsTime) {
    FlacLayout layout;
    layout.sampleRate = kRate;
    layout.frames = 30ull * kRate;
    const FlacFile first = encodeFlac(layout);
    layout.frames = 3ull * kRate;
    const FlacFile second = encodeFlac(layout);
    ASSERT_FALSE(first.bytes.empty());
    ASSERT_FALSE(second.bytes.empty());
    std::vector<uint8_t> want = boardBytes(first.samples, 24);
    const std::vector<uint8_t> last = boardBytes(second.samples, 24);
    want.insert(want.end(), last.begin(), last.end());

    freshBoard(kFastPace);
    auto child = start({dir.write("a.flac", first.bytes), dir.write("b.flac", second.bytes)});
    child->type(" ");
    ASSERT_NE(child->waitForOutput("paused", 5000), std::string::npos) << child->output();
    waitForBlocks(8);
    child->type(kRight);
    waitForBlocks(4);
    child->type(" ");
    const TerminalChild::End end = child->finish(30000);
    EXPECT_EQ(end.exitStatus, 0) << child->output();

    const std::vector<uint8_t> heard = withoutSilence(board->bytesTaken());
    const int64_t skipped = int64_t(want.size()) - int64_t(heard.size());
    EXPECT_LE(std::abs(skipped - int64_t(10 * kBytesPerSecond)), 4 * 6) << skipped;
    // The run plays on to its end from there.
    ASSERT_GE(heard.size(), last.size());
    EXPECT_TRUE(std::equal(last.begin(), last.end(), heard.end() - ptrdiff_t(last.size())));
}

}  // namespace
}  // namespace morvane::test
