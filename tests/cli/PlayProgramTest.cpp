// morvane-play run as a user runs it: the built program in a child process,
// its exit status, its standard output and error, and what the board saw.
// Plays go to morvane-play-simboard, the same program on the simulated board;
// what does not touch a board also runs the shipped program.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "device/RateTable.h"
#include "fixtures/ChildProcess.h"
#include "player/Commands.h"
#include "tests/fixtures/DeliveryLines.h"
#include "tests/fixtures/StreamExpect.h"
#ifdef __linux__
#include "tests/fixtures/LoopDevice.h"
#endif
#include "fixtures/WaveFixture.h"
#include "wave/WaveHeaderReader.h"

namespace morvane::test {
namespace {

using namespace std::string_literals;

const std::string kSimPlayer = MORVANE_PLAY_SIM;
#ifdef MORVANE_PLAY
const std::string kShippedPlayer = MORVANE_PLAY;
#else
const std::string kShippedPlayer = MORVANE_PLAY_SIM;
#endif

// What the simulated board logged (see doubles/cli/SimBoards.cpp).
struct BoardLog {
    bool written = false;
    std::vector<std::string> lines;
    std::vector<uint8_t> bulkBytes;  // every completed bulk transfer, in order

    static BoardLog read(const std::string& path) {
        BoardLog log;
        std::ifstream in(path);
        log.written = bool(in);
        for (std::string line; std::getline(in, line);) {
            log.lines.push_back(line);
        }
        std::ifstream bulk(path + ".bulk", std::ios::binary);
        log.bulkBytes.assign(std::istreambuf_iterator<char>(bulk), {});
        return log;
    }

    std::vector<std::string> starting(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& l : lines) {
            if (l.compare(0, prefix.size(), prefix) == 0) {
                out.push_back(l);
            }
        }
        return out;
    }

    // The data stage of the one VR_CONFIG with wValue `which`, in hex.
    std::string config(const char* which) const {
        const auto found = starting(std::string("control 40 41 ") + which + " 0078 ");
        return found.size() == 1 ? found[0].substr(24) : "(" + std::to_string(found.size()) + ")";
    }

    // The log as short names, runs of bulk transfers as one "bulk".
    std::vector<std::string> steps() const {
        std::vector<std::string> out;
        for (const std::string& l : lines) {
            std::string step = l.substr(0, l.find(' '));
            if (l.compare(0, 14, "control 40 41 ") == 0) {
                step = l.compare(14, 4, "0004") == 0 ? "coef" : "rate";
            } else if (l.compare(0, 13, "control 40 52") == 0) {
                step = "start";
            } else if (l.compare(0, 13, "control 40 53") == 0) {
                step = "stop";
            }
            if (step != "bulk" || out.empty() || out.back() != "bulk") {
                out.push_back(step);
            }
        }
        return out;
    }
};

// The steps of a play from the rate request on.
std::vector<std::string> fromRate(const std::vector<std::string>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i] == "rate") {
            return std::vector<std::string>(steps.begin() + long(i), steps.end());
        }
    }
    return {};
}

// The bytes of `layout` with the first chunk called `from` renamed `to`.
std::vector<uint8_t> renamedChunk(const WaveLayout& layout, const char* from, const char* to) {
    std::vector<uint8_t> bytes = waveBytes(layout);
    for (size_t i = 12; i + 4 <= bytes.size(); ++i) {
        if (std::memcmp(&bytes[i], from, 4) == 0) {
            std::memcpy(&bytes[i], to, 4);
            break;
        }
    }
    return bytes;
}

class PlayProgramTest : public ::testing::Test {
  protected:
    TempDir dir;
    std::string logPath = dir.file("board.log");

    std::string wave(const std::string& name, uint32_t hz, uint64_t dataBytes,
                     uint16_t channels = 2, uint16_t bits = 24) {
        WaveLayout layout;
        layout.sampleRate = hz;
        layout.dataBytes = dataBytes;
        layout.channels = channels;
        layout.bitsPerSample = bits;
        return dir.writeWave(name, layout);
    }

    ChildProcess::Setup simSetup(std::vector<std::string> args) const {
        ChildProcess::Setup setup;
        setup.args = std::move(args);
        setup.env["MORVANE_SIM_RECORD"] = logPath;
        return setup;
    }

    // A board that takes the audio four times as fast as 48k plays it, with
    // a notice once 20 transfers have been queued: a stream well under way
    // that the test can interrupt.
    ChildProcess::Setup pacedSetup(std::vector<std::string> args) const {
        ChildProcess::Setup setup = simSetup(std::move(args));
        setup.env["MORVANE_SIM_PACED_BPS"] = std::to_string(4 * 6 * 48000);
        setup.env["MORVANE_SIM_NOTIFY_AFTER"] = "20";
        setup.notice = true;
        return setup;
    }

    BoardLog boardLog() const { return BoardLog::read(logPath); }
};

TEST_F(PlayProgramTest, PlaysTheWholeDataChunkAndReturnsWhenTheStreamHasEnded) {
    WaveLayout layout;
    layout.sampleRate = 48000;
    layout.dataBytes = 20ull * kSmallBlock + 100;
    layout.trailingBytes = 3000;  // after the chunk: never sent
    const std::string path = dir.writeWave("song.wav", layout);

    const ChildResult r = runChild(kSimPlayer, simSetup({path}));
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(withoutStreamNotes(r.err), "");  // no messages, and no progress line off a terminal
    EXPECT_EQ(r.out, "");

    const BoardLog log = boardLog();
    ASSERT_TRUE(log.written);
    EXPECT_EQ(fromRate(log.steps()),
              (std::vector<std::string>{"rate", "close", "open", "coef", "start", "transfer-size",
                                        "bulk", "stop", "close"}));
    EXPECT_EQ(log.config("0000"), "01");  // 48k
    EXPECT_EQ(log.config("0004"), "ffffff3f" + std::string(32, '0'));
    const auto bulk = log.starting("bulk ");
    EXPECT_EQ(bulk, std::vector<std::string>(21, "bulk 02 completed 24576"));
    EXPECT_TRUE(log.bulkBytes == expectedStreamBytes(layout.dataBytes, kSmallBlock));
}

TEST_F(PlayProgramTest, AGapIsToldOnStandardErrorAndLeavesTheExitStatusAlone) {
    // A board at the file's own rate, and a read of the file, after the
    // ring's worth the stream starts with, that holds it up for 1.5 s: the
    // board runs dry after ringMilliseconds(0), under a second.
    const uint64_t readStep = 16ull * kLargeBlock;
    const std::string path = wave("slow.wav", 192000, 3 * readStep);
    ChildProcess::Setup setup = simSetup({path});
    setup.env["MORVANE_SIM_PACED_BPS"] = std::to_string(6 * 192000);
    setup.env["MORVANE_SIM_STALLS"] = std::to_string(readStep + 1000) + ":1500";
    const ChildResult r = runChild(kSimPlayer, setup);
    EXPECT_EQ(r.exitStatus, 0);
    // One line, whatever the total: "... 1 time (T s in all) because ...".
    const std::string head = "Playback was interrupted 1 time (";
    const std::string tail = " s in all) because the file could not be read fast enough.\n";
    const std::string err = withoutStreamNotes(r.err);
    EXPECT_EQ(err.compare(0, head.size(), head), 0) << err;
    ASSERT_GT(err.size(), head.size() + tail.size()) << err;
    EXPECT_EQ(err.substr(err.size() - tail.size()), tail);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_TRUE(boardLog().bulkBytes == expectedStreamBytes(3 * readStep, kLargeBlock));
}

TEST_F(PlayProgramTest, RateOptionIsTheButtonSelectedBeforeOpenFile) {
    const struct {
        uint32_t fileHz;
        std::vector<std::string> options;
        const char* code;  // VR_CONFIG rate byte
        uint32_t blockSize;
    } cases[] = {
        {32000, {}, "05", kLargeBlock},                  // a rate outside the six keeps 192k
        {32000, {"--rate", "48k"}, "01", kSmallBlock},   // ... or the button chosen
        {32000, {"--rate=176.4k"}, "04", kLargeBlock},   // the other spelling
        {44100, {"--rate", "192k"}, "00", kSmallBlock},  // one of the six selects its own
        {32000, {"--rate=96k", "--rate=88.2k"}, "02", kSmallBlock},  // the last one counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.fileHz) + " " + (c.options.empty() ? "" : c.options.back()));
        const std::string path = wave("rate.wav", c.fileHz, 17ull * kLargeBlock + 6);
        std::vector<std::string> args = c.options;
        args.push_back(path);
        const ChildResult r = runChild(kSimPlayer, simSetup(args));
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(withoutStreamNotes(r.err), "");
        const BoardLog log = boardLog();
        EXPECT_EQ(log.config("0000"), c.code);
        EXPECT_EQ(log.starting("transfer-size "),
                  std::vector<std::string>{"transfer-size 02 " + std::to_string(c.blockSize)});
        EXPECT_TRUE(log.bulkBytes == expectedStreamBytes(17ull * kLargeBlock + 6, c.blockSize));
    }
}

TEST_F(PlayProgramTest, CoefficientTextsReachTheBoardAsTheWindowSendsThem) {
    const std::string path = wave("coef.wav", 48000, 17ull * kSmallBlock);
    const ChildResult r = runChild(kSimPlayer, simSetup({"--coef", "7fffffff,-1,xyz,,0x10", path}));
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(withoutStreamNotes(r.err), "");
    EXPECT_EQ(boardLog().config("0004"),
              "ffffff7f"
              "ffffffff"
              "00000000"
              "00000000"
              "10000000");
}

TEST_F(PlayProgramTest, MessagesOfTheCommandsGoToStandardErrorOneALine) {
    const std::string good = wave("good.wav", 48000, 17ull * kSmallBlock);
    const std::string mono = wave("mono.wav", 48000, 17ull * kSmallBlock, 1, 16);
    const std::string small = wave("small.wav", 48000, 15ull * kSmallBlock);
    const std::string missing = dir.file("missing.wav");
    WaveLayout extensible;
    extensible.formatTag = 0xFFFE;
    extensible.dataBytes = 17ull * kSmallBlock;
    const std::string tone = dir.writeWave("tone.wav", extensible);
    const std::vector<std::string> nothing;
    const struct {
        const char* name;
        std::string file;
        bool boardAbsent;
        int status;
        std::string err;
        std::string out;
        std::vector<std::string> board;  // what the board got, from the rate request on
    } cases[] = {
        {"no board", good, true, 1, "Cannot found FX2LP device.\n", "", nothing},
        {"bad header", mono, false, 1,
         "This file is not a STEREO data!\nWave file must be 24bit!\n", "", nothing},
        {"missing file", missing, false, 1, "Can't open file " + missing + ", error = 2\n", "",
         nothing},
        {"extensible", tone, false, 1,
         std::string(kMsgNotPcm) +
             "\nThis file holds 24-bit stereo PCM in the extensible WAVE format, as sox "
             "and ffmpeg write it. Convert it with: sox \"" +
             tone + "\" -t wavpcm \"" + dir.file("tone-pcm.wav") + "\"\n",
         "", nothing},
        // The one message that is not a message box: on standard output, and
        // the program ends with status 0. The board was started by Play and
        // is stopped and released with no audio.
        {"file too small",
         small,
         false,
         0,
         "",
         "File is too small.\n",
         {"rate", "close", "open", "coef", "start", "transfer-size", "stop", "close"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(logPath.c_str());
        ChildProcess::Setup setup = simSetup({c.file});
        if (c.boardAbsent) {
            setup.env["MORVANE_SIM_ABSENT"] = "1";
        }
        const ChildResult r = runChild(kSimPlayer, setup);
        EXPECT_EQ(r.exitStatus, c.status);
        EXPECT_EQ(withoutStreamNotes(r.err), c.err);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(fromRate(boardLog().steps()), c.board);
    }
}

TEST_F(PlayProgramTest, CheckShowsWhatOpenFileWouldWithoutTouchingTheBoard) {
    const std::string good = wave("good.wav", 44100, 3ull * 6 * 44100 + 5 * 6 * 44100 / 10);
    WaveLayout oddLayout;  // a long play time from the chunk's size field alone
    oddLayout.sampleRate = 32000;
    oddLayout.dataBytes = 600;
    oddLayout.declaredDataSize = 3725ll * 6 * 32000;
    const std::string odd = dir.writeWave("odd.wav", oddLayout);
    const std::string bad = wave("bad.wav", 48000, 6ull * 48000, 1, 16);
    const std::string missing = dir.file("missing.wav");
    WaveLayout monoLayout;
    monoLayout.formatTag = 0xFFFE;
    monoLayout.channels = 1;
    monoLayout.bitsPerSample = 16;
    monoLayout.dataBytes = 4ull * 48000;  // a second by the reader's count of 4 bytes a frame
    const std::string extensibleMono = dir.writeWave("mono.wav", monoLayout);
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {"playable",
         {"--check", good},
         0,
         "sample rate: 44100 Hz\nrate: 44.1k\nplay time: 00:00:03\ndata offset: 44\n"
         "data size: 926100\n",
         ""},
        {"rate outside the six",
         {"--rate", "48k", "--check", odd},
         1,  // the chunk's size field is not what Play streams
         "sample rate: 32000 Hz\nrate: 48k\nplay time: 01:02:05\ndata offset: 44\n"
         "data size: 715200000\n",
         "File is too small. From the data offset on it holds 600 bytes, and Play needs more "
         "than 15 blocks of 24576 bytes.\n"},
        {"not playable",
         {"--check", bad},
         1,
         "sample rate: 48000 Hz\nrate: 48k\nplay time: 00:00:01\ndata offset: 44\n"
         "data size: 288000\n",
         "This file is not a STEREO data!\nWave file must be 24bit!\n"},
        {"extensible mono",
         {"--check", extensibleMono},
         1,
         "sample rate: 48000 Hz\nrate: 48k\nplay time: 00:00:01\ndata offset: 80\n"
         "data size: 192000\n",
         kMsgNotPcm + "\n"s + kMsgNotStereo + "\n" + kMsgNot24Bit +
             "\nThis file holds 16-bit mono PCM in the extensible WAVE format, as sox and ffmpeg "
             "write it.\n"},
        {"cannot open",
         {"--check", missing},
         1,
         "",
         "Can't open file " + missing + ", error = 2\n"},
    };
    for (const std::string& program : {kSimPlayer, kShippedPlayer}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(program + ": " + c.name);
            const ChildResult r = runChild(program, simSetup(c.args));
            EXPECT_EQ(r.exitStatus, c.status);
            EXPECT_EQ(r.out, c.out);
            EXPECT_EQ(r.err, c.err);
            EXPECT_FALSE(boardLog().written);  // the board was never even set up
        }
    }
}

TEST_F(PlayProgramTest, CheckPassesOnlyAFilePlayWouldStream) {
    WaveLayout enough;  // one byte more than the "File is too small." rule allows
    enough.sampleRate = 48000;
    enough.dataBytes = 15ull * kSmallBlock + 1;
    WaveLayout small = enough;
    small.dataBytes = 15ull * kSmallBlock;
    WaveLayout noFmt = enough;
    noFmt.dataBytes = 17ull * kLargeBlock;
    WaveLayout noData = noFmt;  // even-sized: its last chunk needs no pad byte
    // A chunk before "data" whose size runs far past the end.
    WaveLayout runs = enough;
    runs.listBytesBefore = 8;
    std::vector<uint8_t> runsBytes = waveBytes(runs);
    const uint32_t listSize = 1000000;
    std::memcpy(&runsBytes[12 + 24 + 4], &listSize, 4);  // little-endian, as the file
    const uint32_t runsTo = 12 + 24 + 8 + listSize;
    WaveLayout odd;  // 32000 Hz: the block follows the rate button
    odd.sampleRate = 32000;
    odd.dataBytes = 20ull * kSmallBlock;

    const std::string tooSmall = "File is too small. From the data offset on it holds ";
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<std::string> options;
        int status;
        std::string err;
    } cases[] = {
        {"enough", waveBytes(enough), {}, 0, ""},
        {"no data chunk",
         renamedChunk(noData, "data", "JUNK"),
         {},
         1,
         "This file has no \"data\" chunk: there is nothing to play.\n"},
        {"no fmt chunk",
         renamedChunk(noFmt, "fmt ", "JUNK"),
         {},
         1,
         "This file has no \"fmt \" chunk, so nothing says how its samples are laid out.\n"},
        {"data offset past the end",
         runsBytes,
         {},
         1,
         "The data offset " + std::to_string(runsTo) + " lies past the end of the file (" +
             std::to_string(runsBytes.size()) + " bytes): a chunk's size runs beyond it.\n"},
        {"too small",
         waveBytes(small),
         {},
         1,
         tooSmall + "368640 bytes, and Play needs more than 15 blocks of 24576 bytes.\n"},
        {"too small at 192k",
         waveBytes(odd),
         {},
         1,
         tooSmall + "491520 bytes, and Play needs more than 15 blocks of 49152 bytes.\n"},
        {"enough at 48k", waveBytes(odd), {"--rate", "48k"}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("check.wav", c.bytes);
        std::vector<std::string> args = c.options;
        args.push_back("--check");
        args.push_back(path);
        const ChildResult r = runChild(kShippedPlayer, simSetup(args));
        EXPECT_EQ(r.exitStatus, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_NE(r.out.find("data offset: "), std::string::npos);
    }
    // What --check passes, Play streams.
    const std::string path = dir.writeWave("enough.wav", enough);
    const ChildResult r = runChild(kSimPlayer, simSetup({path}));
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(
        firstDifference(boardLog().bulkBytes, expectedStreamBytes(enough.dataBytes, kSmallBlock)),
        "");
    // And what it refuses for want of a format, Play refuses too, alone or in
    // a list: nothing says how its samples are laid out.
    const std::string unknown = dir.write("no-fmt.wav", renamedChunk(noFmt, "fmt ", "JUNK"));
    const std::string noFmtSays =
        "This file has no \"fmt \" chunk, so nothing says how its samples are laid out.\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{unknown}, std::vector<std::string>{unknown, "--no-gapless"}}) {
        SCOPED_TRACE(args.size());
        std::remove(logPath.c_str());
        std::remove((logPath + ".bulk").c_str());
        const ChildResult refused = runChild(kSimPlayer, simSetup(args));
        EXPECT_EQ(refused.exitStatus, 1);
        EXPECT_EQ(refused.err, noFmtSays);
        EXPECT_TRUE(boardLog().bulkBytes.empty());
    }
}

TEST_F(PlayProgramTest, PathLongerThanThePathFieldIsRefused) {
    const std::string folder = dir.file(std::string(150, 'd'));
    std::filesystem::create_directory(folder);
    const std::string path =
        folder + "/" + std::string(kPathLimit + 1 - folder.size() - 1 - 4, 'a') + ".wav";
    ASSERT_EQ(path.size(), kPathLimit + 1);
    wave(path.substr(dir.path().size() + 1), 48000, 17ull * kSmallBlock);
    // What the field would keep: a playable file too.
    wave(path.substr(dir.path().size() + 1, kPathLimit - dir.path().size() - 1), 48000,
         17ull * kSmallBlock);

    const std::string says = pathTooLongMessage() + "\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{path}, std::vector<std::string>{"--check", path}}) {
        SCOPED_TRACE(args[0]);
        std::remove(logPath.c_str());
        const ChildResult r = runChild(kSimPlayer, simSetup(args));
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_EQ(r.err, says);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(boardLog().starting("control ").empty());
        EXPECT_TRUE(boardLog().bulkBytes.empty());
    }
}

#ifndef _WIN32
// Pipes, /dev/stdin, /dev/full and block devices are POSIX's.
TEST_F(PlayProgramTest, InputMustBeAFileThePlayerCanSeekIn) {
    WaveLayout layout;
    layout.sampleRate = 48000;
    layout.dataBytes = 17ull * kSmallBlock;
    const std::string path = dir.writeWave("song.wav", layout);
    const std::vector<uint8_t> bytes = waveBytes(layout);
    const std::vector<uint8_t> head(bytes.begin(), bytes.begin() + 4096);
    const std::string says =
        "Can't play /dev/stdin: it is a pipe or another stream, and the player needs a file it "
        "can seek in. Save it to a file and give that file.\n";

    // A pipe on standard input, as `morvane-play /dev/stdin < <(cat song.wav)` gives.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"/dev/stdin"},
          std::vector<std::string>{"--check", "/dev/stdin"}}) {
        SCOPED_TRACE("pipe " + args[0]);
        std::remove(logPath.c_str());
        ChildProcess::Redirects pipe;
        pipe.stdinPipe = std::string(head.begin(), head.end());
        const ChildResult r = runChild(kSimPlayer, simSetup(args), pipe);
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_EQ(r.err, says);
        EXPECT_TRUE(boardLog().starting("control ").empty());
    }

    // A regular file redirected to standard input is a file like any other.
    ChildProcess::Redirects file;
    file.stdinFile = path;
    ChildResult r = runChild(kSimPlayer, simSetup({"/dev/stdin"}), file);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(withoutStreamNotes(r.err), "");
    EXPECT_TRUE(boardLog().bulkBytes == expectedStreamBytes(layout.dataBytes, kSmallBlock));
    r = runChild(kSimPlayer, simSetup({"--check", "/dev/stdin"}), file);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
}

#ifdef __linux__
TEST_F(PlayProgramTest, WaveOnABlockDevicePlaysAsFromAFile) {
    WaveLayout layout;
    layout.sampleRate = 48000;
    layout.dataBytes = 20ull * kSmallBlock + 100;
    std::vector<uint8_t> bytes = waveBytes(layout);
    bytes.resize((bytes.size() + 511) / 512 * 512, 0xEE);  // the device ends on a sector
    const LoopDevice device(dir.write("disk.img", bytes));
    if (!device.attached()) {
        GTEST_SKIP() << "no loop device: " << device.why();
    }

    ChildResult r = runChild(kSimPlayer, simSetup({"--check", device.path()}));
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    r = runChild(kSimPlayer, simSetup({device.path()}));
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(withoutStreamNotes(r.err), "");
    EXPECT_EQ(r.out, "");  // no "File is too small."
    EXPECT_TRUE(boardLog().bulkBytes == expectedStreamBytes(layout.dataBytes, kSmallBlock));
}

#endif

TEST_F(PlayProgramTest, OutputThatCannotBeWrittenIsAFailure) {
    const std::string good = wave("good.wav", 48000, 17ull * kSmallBlock);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--check", good}, std::vector<std::string>{"--list"},
          std::vector<std::string>{"--help"}, std::vector<std::string>{"--version"}}) {
        SCOPED_TRACE(args[0]);
        ChildProcess::Redirects full;
        full.stdoutFile = "/dev/full";
        const ChildResult r = runChild(kSimPlayer, simSetup(args), full);
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_EQ(r.err, "morvane-play-simboard: write error on standard output: " +
                             std::string(std::strerror(ENOSPC)) + "\n");
    }
}

#endif

TEST_F(PlayProgramTest, CoefficientWithCharactersAfterItsDigitsIsSentAsTheWindowSendsIt) {
    const std::string path = wave("coef.wav", 48000, 17ull * kSmallBlock);
    const ChildResult r = runChild(kSimPlayer, simSetup({"--coef", "3FFFFFFG,0,0,0,0", path}));
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(withoutStreamNotes(r.err),
              "morvane-play-simboard: warning: coefficient a0 '3FFFFFFG' has characters after its "
              "hexadecimal digits; they are ignored, as the window ignores them, and the board "
              "gets 03FFFFFF\n");
    EXPECT_EQ(boardLog().config("0004"), "ffffff03" + std::string(32, '0'));
}

TEST_F(PlayProgramTest, BadUsageExitsWithTwoAndSaysWhatIsWrong) {
    // The program names itself by its file name without the ".exe".
    const std::string name = std::filesystem::path(kShippedPlayer).stem().string();
    const std::string file = wave("file.wav", 48000, 17ull * kSmallBlock);
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{}, "missing FILE"},
        {{"--rate", "50k", file}, "invalid rate '50k'"},
        {{"--rate=192", file}, "invalid rate '192'"},
        {{file, "--rate"}, "option '--rate' requires an argument"},
        {{"--coef", "1,2,3", file}, "five values"},
        {{"--coef", "0,0,123456789,0,0", file}, "a2 '123456789' is longer"},
        {{"--loud", file}, "unrecognized option '--loud'"},
        {{"--c", file}, "ambiguous"},
        {{"-x", file}, "invalid option -- 'x'"},
        {{"--check=yes", file}, "doesn't allow an argument"},
        {{"--check", "--list"}, "cannot be used together"},
        {{"--list", file}, "--list takes no FILE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const ChildResult r = runChild(kShippedPlayer, simSetup(c.args));
        EXPECT_EQ(r.exitStatus, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.err.compare(0, name.size() + 2, name + ": "), 0) << r.err;
        EXPECT_NE(r.err.find("Try '" + name + " --help'"), std::string::npos) << r.err;
    }

    // Help and version win over the rest of the line, as in every GNU program.
    ChildResult r = runChild(kShippedPlayer, simSetup({"--help", "--loud"}));
    EXPECT_EQ(r.exitStatus, 0);
    for (const char* option : {"--rate", "--coef", "--check", "--list", "--version"}) {
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    }
    // The lines built from the rate table and the coefficient fields, and the
    // paragraph the window's help ends with too.
    EXPECT_EQ(
        r.out.rfind("Usage: " + name + " [OPTION]... FILE...\n  or:  " + name + " --list\n", 0), 0u)
        << r.out;
    EXPECT_NE(r.out.find("                             192k, 176.4k, 96k, 88.2k, 48k or 44.1k\n"
                         "                             (default 192k); a file at one of these "
                         "rates selects its own\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("                             "
                         "(default 3FFFFFFF,00000000,00000000,00000000,00000000)\n"),
              std::string::npos);
    const std::string usbIds =
        "\n\nExtra boards programmed with ids of their own can be given in the environment\n"
        "variable MORVANE_USB_IDS as vvvv:pppp pairs, e.g. MORVANE_USB_IDS=1d50:6081.\n";
    EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), usbIds.size())), usbIds);
    r = runChild(kShippedPlayer, simSetup({"--vers"}));
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, name + " (Morvane) " MORVANE_VERSION_TEXT "\n");
    EXPECT_FALSE(boardLog().written);
}

TEST_F(PlayProgramTest, SignalsStopTheStreamAsTheStopButtonDoes) {
    // 60 blocks on a board taking 4 times the audio rate: about 1.3 s to play
    // through, so the stop lands mid-stream.
    const uint64_t dataBytes = 60ull * kSmallBlock;
    const std::string path = wave("long.wav", 48000, dataBytes);
    const struct {
        const char* name;
        std::vector<int> signals;
    } cases[] = {
        {"Ctrl-C", {SIGINT}},
        {"Ctrl-C twice", {SIGINT, SIGINT}},
#ifndef _WIN32
        // Windows has none; its Ctrl-Break is not delivered by Wine.
        {"SIGTERM", {SIGTERM}},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChildProcess child(kSimPlayer, pacedSetup({path}));
        ASSERT_TRUE(child.started());
        ASSERT_TRUE(child.waitForNotice(10000));
        for (int sig : c.signals) {
            child.sendSignal(sig);
            // The second one comes while the stream is ending.
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        const ChildResult r = child.finish();
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(withoutStreamNotes(r.err), "");

        const BoardLog log = boardLog();
        const std::vector<std::string> steps = fromRate(log.steps());
        EXPECT_EQ(steps, (std::vector<std::string>{"rate", "close", "open", "coef", "start",
                                                   "transfer-size", "bulk", "abort", "reset",
                                                   "stop", "close"}));
        // Every transfer came back before the board was stopped and released.
        const auto bulk = log.starting("bulk ");
        EXPECT_EQ(log.starting("bulk 02 pending").size(), 0u);
        EXPECT_GE(bulk.size(), 20u);
        EXPECT_LT(bulk.size(), 61u);
        // What the board played is the start of the stream.
        const std::vector<uint8_t> full = expectedStreamBytes(dataBytes, kSmallBlock);
        ASSERT_LE(log.bulkBytes.size(), full.size());
        EXPECT_TRUE(std::equal(log.bulkBytes.begin(), log.bulkBytes.end(), full.begin()));
        std::remove(logPath.c_str());
    }
}

TEST_F(PlayProgramTest, CtrlCEndsTheProgramWhileAReadHangs) {
    // The reader hangs a minute in its third read, well after the stream has
    // started: once the board is stopped and released, nothing waits for it.
    const std::string path = wave("long.wav", 48000, 400ull * kSmallBlock);
    ChildProcess::Setup setup = pacedSetup({path});
    setup.env["MORVANE_SIM_STALLS"] = std::to_string(40ull * kSmallBlock) + ":60000";
    ChildProcess child(kSimPlayer, setup);
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.waitForNotice(10000));
    const auto signalled = std::chrono::steady_clock::now();
    child.sendSignal(SIGINT);
    const ChildResult r = child.finish(30000);
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(20))
        << "the program waited for the hanging read";
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitStatus, 0);
    const std::vector<std::string> steps = fromRate(boardLog().steps());
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(steps.end() - 2, steps.end()),
              (std::vector<std::string>{"stop", "close"}));
}

TEST_F(PlayProgramTest, ARunTooSmallIsThatRunsFailureAndTheNextRunPlays) {
    const std::string a = wave("a.wav", 192000, 20ull * kLargeBlock + 6);
    const std::string tiny = wave("tiny.wav", 44100, 3ull * kSmallBlock);
    const std::string b = wave("b.wav", 192000, 17ull * kLargeBlock);
    const std::string missing = dir.file("none.wav");
    const struct {
        const char* name;
        std::vector<std::string> files;
        std::string err;
        size_t starts;  // of the board, each with its stop
        std::vector<uint8_t> bulk;
    } cases[] = {
        {"between two runs",
         {a, tiny, b},
         "file: " + a + "\nfile: " + tiny + "\nFile is too small.\nfile: " + b + "\n",
         3,
         [&] {
             std::vector<uint8_t> both = expectedStreamBytes(20ull * kLargeBlock + 6, kLargeBlock);
             const std::vector<uint8_t> second =
                 expectedStreamBytes(17ull * kLargeBlock, kLargeBlock);
             both.insert(both.end(), second.begin(), second.end());
             return both;
         }()},
        {"after a missing file",
         {missing, tiny},
         "file: " + missing + "\nCan't open file " + missing + ", error = 2\nfile: " + tiny +
             "\nFile is too small.\n",
         1,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(logPath.c_str());
        const ChildResult r = runChild(kSimPlayer, simSetup(c.files));
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_EQ(withoutStreamNotes(r.err), c.err);
        EXPECT_EQ(r.out, "");
        const BoardLog log = boardLog();
        EXPECT_EQ(log.starting("control 40 52").size(), c.starts);
        EXPECT_EQ(log.starting("control 40 53").size(), c.starts);
        EXPECT_EQ(firstDifference(log.bulkBytes, c.bulk), "");
    }
}

TEST_F(PlayProgramTest, RunsFollowTheRateButtonNotTheFilesRates) {
    // Neither rate has a button: both take the one selected, so they are one
    // run, one stream.
    const std::string a = wave("a.wav", 32000, 20ull * kSmallBlock + 6);
    const std::string b = wave("b.wav", 22050, 9ull * kSmallBlock);
    const ChildResult r = runChild(kSimPlayer, simSetup({"--rate", "48k", a, b}));
    EXPECT_EQ(r.exitStatus, 0);
    const BoardLog log = boardLog();
    EXPECT_EQ(log.starting("control 40 52").size(), 1u);
    EXPECT_EQ(firstDifference(
                  log.bulkBytes,
                  expectedRunBytes({20ull * kSmallBlock + 6, 9ull * kSmallBlock}, kSmallBlock)),
              "");
}

TEST_F(PlayProgramTest, ABoardFailureIsSaidOnceForTheWholeCommand) {
    std::vector<std::string> files;
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"}) {
        // Two rates, so that the list makes several runs.
        files.push_back(wave(name, files.size() % 2 == 0 ? 48000 : 96000, 17ull * kSmallBlock));
    }
    for (const char* mode : {"gapless", "--no-gapless"}) {
        SCOPED_TRACE(mode);
        std::vector<std::string> args = files;
        if (std::string(mode) != "gapless") {
            args.push_back(mode);
        }
        ChildProcess::Setup setup = simSetup(args);
        setup.env["MORVANE_SIM_ABSENT"] = "1";
        const ChildResult r = runChild(kSimPlayer, setup);
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_EQ(r.err, "file: " + files[0] + "\nCannot found FX2LP device.\n");
    }
}

TEST_F(PlayProgramTest, ALaterRunWhoseFirstFileWentStillPlaysItsOtherFiles) {
    // The first run plays long enough on a paced board for its second run's
    // first file to be removed meanwhile.
    const std::string a = wave("a.wav", 48000, 60ull * kSmallBlock);
    const std::string gone = wave("gone.wav", 96000, 17ull * kSmallBlock);
    const std::string c = wave("c.wav", 96000, 17ull * kSmallBlock + 12);
    ChildProcess child(kSimPlayer, pacedSetup({a, gone, c}));
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.waitForNotice(10000));
    std::filesystem::remove(gone);
    const ChildResult r = child.finish();
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(withoutStreamNotes(r.err), "file: " + a + "\nfile: " + gone + "\nCan't open file " +
                                             gone + ", error = 2\nfile: " + c + "\n");
    const BoardLog log = boardLog();
    EXPECT_EQ(log.starting("control 40 52").size(), 2u) << "c has a VR_START of its own";
    std::vector<uint8_t> want = expectedStreamBytes(60ull * kSmallBlock, kSmallBlock);
    const std::vector<uint8_t> second = expectedStreamBytes(17ull * kSmallBlock + 12, kSmallBlock);
    want.insert(want.end(), second.begin(), second.end());
    EXPECT_EQ(firstDifference(log.bulkBytes, want), "");
}

TEST_F(PlayProgramTest, WithoutGaplessEachFileIsAStreamOfItsOwnWithItsRate) {
    const struct {
        const char* name;
        uint32_t hz;
        uint64_t dataBytes;
        uint16_t channels;
        const char* code;  // VR_CONFIG rate byte, or none when Open File fails
        uint32_t blockSize;
    } files[] = {
        {"a.wav", 44100, 17ull * kSmallBlock + 10, 2, "00", kSmallBlock},
        // Outside the six: the button of --rate, not the one a.wav selected.
        {"b.wav", 32000, 17ull * kSmallBlock, 2, "01", kSmallBlock},
        {"c.wav", 48000, 17ull * kSmallBlock, 1, nullptr, 0},
        {"d.wav", 192000, 17ull * kLargeBlock + 600, 2, "05", kLargeBlock},
    };
    std::vector<std::string> args = {"--rate=48k"};
    std::string names;
    std::vector<std::string> codes;
    std::vector<uint8_t> stream;
    for (const auto& f : files) {
        args.push_back(wave(f.name, f.hz, f.dataBytes, f.channels, f.channels == 1 ? 16 : 24));
        names += "file: " + args.back() + "\n";
        if (f.code == nullptr) {
            names += "This file is not a STEREO data!\nWave file must be 24bit!\n";
            continue;
        }
        codes.push_back(f.code);
        const std::vector<uint8_t> one = expectedStreamBytes(f.dataBytes, f.blockSize);
        stream.insert(stream.end(), one.begin(), one.end());
    }
    args.push_back(args[1]);  // a file may come again
    names += "file: " + args[1] + "\n";
    codes.push_back("00");
    const std::vector<uint8_t> again = expectedStreamBytes(files[0].dataBytes, kSmallBlock);
    stream.insert(stream.end(), again.begin(), again.end());
    args.push_back("--no-gapless");  // each file named and checked as its turn comes

    const ChildResult r = runChild(kSimPlayer, simSetup(args));
    EXPECT_EQ(r.exitStatus, 1);  // c.wav failed; those after it played all the same
    EXPECT_EQ(withoutStreamNotes(r.err), names);
    const BoardLog log = boardLog();
    std::vector<std::string> sent;
    for (const std::string& line : log.starting("control 40 41 0000 0078 ")) {
        sent.push_back(line.substr(24));
    }
    EXPECT_EQ(sent, codes);
    EXPECT_EQ(log.starting("control 40 52").size(), 4u);
    EXPECT_EQ(log.starting("control 40 53").size(), 4u);
    EXPECT_TRUE(log.bulkBytes == stream);  // each whole, in turn

    // The exit status is the worst of the files': a good file after a failed
    // one does not hide it, nor does a file too small to stream, which ends
    // the program on the spot.
    const std::string missing = dir.file("none.wav");
    const std::string small = wave("small.wav", 48000, 15ull * kSmallBlock);
    const std::string good = wave("good.wav", 48000, 17ull * kSmallBlock);
    const struct {
        std::vector<std::string> files;
        int status;
        std::string out;
        size_t starts, stops;  // of the board
    } runs[] = {
        {{args[1], good}, 0, "", 2, 2},
        {{args[1], missing, good}, 1, "", 2, 2},
        {{args[1], small, good}, 0, "File is too small.\n", 2, 2},
        {{missing, small, good}, 1, "File is too small.\n", 1, 1},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.files[1]);
        std::vector<std::string> eachArgs = run.files;
        eachArgs.push_back("--no-gapless");
        const ChildResult each = runChild(kSimPlayer, simSetup(eachArgs));
        EXPECT_EQ(each.exitStatus, run.status);
        EXPECT_EQ(each.out, run.out);
        const BoardLog board = boardLog();
        EXPECT_EQ(board.starting("control 40 52").size(), run.starts);
        EXPECT_EQ(board.starting("control 40 53").size(), run.stops);
    }
}

// A file of a play of several: its name, rate and data bytes. One that is
// not playable is mono and 16-bit.
struct PlayedFile {
    const char* name;
    uint32_t hz;
    uint64_t dataBytes;
    bool playable = true;
};

// The VR_CONFIG rate byte for a file at `hz`, as the board log writes it: the
// board numbers its rates from 44.1k up.
std::string rateByte(uint32_t hz) {
    switch (hz) {
        case 192000:
            return "05";
        case 176400:
            return "04";
        case 96000:
            return "03";
        case 88200:
            return "02";
        case 48000:
            return "01";
        case 44100:
            return "00";
        default:
            ADD_FAILURE() << "no rate code for " << hz << " Hz";
            return "??";
    }
}

TEST_F(PlayProgramTest, ConsecutiveFilesAtOneRatePlayAsOneStream) {
    const uint64_t b = kSmallBlock;
    const struct {
        const char* name;
        std::vector<PlayedFile> files;
        std::vector<std::vector<size_t>> runs;  // the files of each stream, in order
        int status;
        bool tooSmall;
    } cases[] = {
        {"48k, 48k, then 96k",
         {{"a.wav", 48000, 20 * b + 600}, {"b.wav", 48000, 17 * b}, {"c.wav", 96000, 17 * b + 6}},
         {{0, 1}, {2}},
         0,
         false},
        // 4 and 31 bytes past a whole frame: the next file starts on the next.
        {"files ending inside a frame",
         {{"a.wav", 48000, 17 * b + 4}, {"b.wav", 48000, 3 * b + 31}, {"c.wav", 48000, 100}},
         {{0, 1, 2}},
         0,
         false},
        // Skipped, and the files around it still a run.
        {"a middle file failing its checks",
         {{"a.wav", 48000, 17 * b},
          {"bad.wav", 48000, 17 * b, false},
          {"c.wav", 48000, 2 * b},
          {"d.wav", 44100, 17 * b}},
         {{0, 2}, {3}},
         1,
         false},
        // None of them fills the ring alone.
        {"short files, long enough together",
         {{"a.wav", 48000, 6 * b + 100}, {"b.wav", 48000, 6 * b}, {"c.wav", 48000, 4 * b}},
         {{0, 1, 2}},
         0,
         false},
        // That run's failure, said among the messages.
        {"a run shorter than the ring",
         {{"a.wav", 48000, 7 * b}, {"b.wav", 48000, 8 * b - 100}},
         {{0, 1}},
         1,
         true},
    };
    const std::vector<std::string> oneRun = {"open", "coef",  "start", "transfer-size", "bulk",
                                             "stop", "close", "open",  "rate",          "close"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(logPath.c_str());
        std::vector<std::string> paths;
        std::string err;  // the checks' first
        for (const PlayedFile& f : c.files) {
            paths.push_back(
                wave(f.name, f.hz, f.dataBytes, f.playable ? 2 : 1, f.playable ? 24 : 16));
            if (!f.playable) {
                err += "file: " + paths.back() + "\n" + kMsgNotStereo + "\n" + kMsgNot24Bit + "\n";
            }
        }
        // Each run: Open File's rate request, then a stream that starts, has
        // the run's bytes and stops.
        std::vector<std::string> steps = {"rate", "close"};
        std::vector<std::string> rates;
        std::vector<uint8_t> bytes;
        for (const std::vector<size_t>& run : c.runs) {
            std::vector<uint64_t> chunks;
            for (size_t i : run) {
                err += "file: " + paths[i] + "\n";
                chunks.push_back(c.files[i].dataBytes);
            }
            const uint32_t hz = c.files[run.front()].hz;
            rates.push_back(rateByte(hz));
            const std::vector<uint8_t> stream = expectedRunBytes(chunks, blockSizeAtRate(hz));
            bytes.insert(bytes.end(), stream.begin(), stream.end());
            steps.insert(steps.end(), oneRun.begin(), oneRun.end());
        }
        steps.resize(steps.size() - 3);  // no Open File after the last
        if (c.tooSmall) {
            // Named as its Open File came; the board is stopped, no audio sent.
            err = "file: " + paths.front() + "\nFile is too small.\n";
            steps.erase(std::find(steps.begin(), steps.end(), "bulk"));
            bytes.clear();
        }

        const ChildResult r = runChild(kSimPlayer, simSetup(paths));
        EXPECT_EQ(r.exitStatus, c.status);
        EXPECT_EQ(withoutStreamNotes(r.err), err);
        EXPECT_EQ(r.out, "");
        const BoardLog log = boardLog();
        EXPECT_EQ(fromRate(log.steps()), steps);
        std::vector<std::string> sent;
        for (const std::string& line : log.starting("control 40 41 0000 0078 ")) {
            sent.push_back(line.substr(24));
        }
        EXPECT_EQ(sent, rates);
        EXPECT_TRUE(log.bulkBytes == bytes);
        EXPECT_EQ(log.starting("bulk 02 pending").size(), 0u);
    }
}

TEST_F(PlayProgramTest, CtrlCInTheSecondFileOfARunStopsItAndNoFileAfterPlays) {
    const std::string first = wave("first.wav", 48000, 10ull * kSmallBlock);
    const std::string second = wave("second.wav", 48000, 60ull * kSmallBlock);
    const std::string third = wave("third.wav", 96000, 17ull * kSmallBlock);
    const std::string fourth = wave("fourth.wav", 48000, 17ull * kSmallBlock);
    ChildProcess::Setup setup = pacedSetup({first, second, third, fourth});
    // A block is queued again only once one has completed: 12 have, so the
    // board is playing the second file.
    setup.env["MORVANE_SIM_NOTIFY_AFTER"] = "28";
    ChildProcess child(kSimPlayer, setup);
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.waitForNotice(10000));
    child.sendSignal(SIGINT);
    const ChildResult r = child.finish();
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(withoutStreamNotes(r.err), "file: " + first + "\nfile: " + second + "\n");

    // One Open File and one stream, stopped as Stop does; nothing after it.
    const BoardLog log = boardLog();
    EXPECT_EQ(fromRate(log.steps()),
              (std::vector<std::string>{"rate", "close", "open", "coef", "start", "transfer-size",
                                        "bulk", "abort", "reset", "stop", "close"}));
    EXPECT_EQ(log.starting("bulk 02 pending").size(), 0u);
    const std::vector<uint8_t> run =
        expectedRunBytes({10ull * kSmallBlock, 60ull * kSmallBlock}, kSmallBlock);
    EXPECT_GT(log.bulkBytes.size(), 10ull * kSmallBlock);
    ASSERT_LT(log.bulkBytes.size(), run.size());
    EXPECT_TRUE(std::equal(log.bulkBytes.begin(), log.bulkBytes.end(), run.begin()));
}

TEST_F(PlayProgramTest, AFileGoneSinceItsCheckIsLeftOutAndTheRunGoesOn) {
    // The first file is longer than the read-ahead, so the second is not yet
    // opened when it goes.
    const uint64_t longer = 200ull * kSmallBlock;
    const std::string first = wave("first.wav", 48000, longer);
    const std::string gone = wave("gone.wav", 48000, 17ull * kSmallBlock);
    const std::string last = wave("last.wav", 48000, 17ull * kSmallBlock + 1);
    ChildProcess::Setup setup = pacedSetup({first, gone, last});
    setup.env["MORVANE_SIM_PACED_BPS"] = std::to_string(8 * 6 * 48000);
    ChildProcess child(kSimPlayer, setup);
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.waitForNotice(10000));
    std::remove(gone.c_str());
    const ChildResult r = child.finish();
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(withoutStreamNotes(r.err), "file: " + first + "\nfile: " + gone +
                                             "\nCan't open file " + gone +
                                             ", error = 2\nfile: " + last + "\n");
    const BoardLog log = boardLog();
    EXPECT_EQ(log.starting("control 40 52").size(), 1u);
    EXPECT_TRUE(log.bulkBytes == expectedRunBytes({longer, 17ull * kSmallBlock + 1}, kSmallBlock));
}

// What joins the list is what the window takes: a folder's audio files in
// natural order, a playlist's entries.
TEST_F(PlayProgramTest, AFolderAndAPlaylistPlayAsTheWindowTakesThem) {
    const uint64_t x = 17ull * kSmallBlock + 6, y = 18ull * kSmallBlock;
    std::filesystem::create_directories(dir.file("album"));
    const std::string px = wave("album/2 - x.wav", 48000, x);
    const std::string py = wave("album/10 - y.wav", 48000, y);
    dir.write("album/notes.txt", {1, 2, 3});
    const std::string text = "#EXTM3U\n10 - y.wav\n2 - x.wav\n";
    const std::string playlist =
        dir.write("album/list.m3u8", std::vector<uint8_t>(text.begin(), text.end()));
    const struct {
        const char* name;
        std::string given;
        std::vector<uint64_t> run;
    } cases[] = {
        {"a folder", dir.file("album"), {x, y}},
        {"a playlist", playlist, {y, x}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(logPath.c_str());
        std::remove((logPath + ".bulk").c_str());
        const ChildResult r = runChild(kSimPlayer, simSetup({c.given}));
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(firstDifference(boardLog().bulkBytes, expectedRunBytes(c.run, kSmallBlock)), "");
    }
    // --check goes through the same list, each file named, a folder's files
    // in the system's own separators.
    const ChildResult checked = runChild(kSimPlayer, simSetup({"--check", dir.file("album")}));
    EXPECT_EQ(checked.exitStatus, 0) << checked.err;
    const auto named = [](const std::string& path) {
        return "file: " + std::filesystem::path(path).make_preferred().string() + "\n";
    };
    EXPECT_EQ(checked.out.rfind(named(px), 0), size_t(0)) << checked.out;
    EXPECT_NE(checked.out.find(named(py)), std::string::npos) << checked.out;
}

// A file the header reader found nothing in gets no figures, and a playlist
// that is not text is refused as one.
TEST_F(PlayProgramTest, CheckPrintsNoFiguresForAFileThatIsNotAudio) {
    const std::string notAudio = dir.write("notes.wav", {'h', 'e', 'l', 'l', 'o', '\n'});
    const ChildResult r = runChild(kSimPlayer, simSetup({"--check", notAudio}));
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string(kMsgNotAudio) + "\n");

    std::vector<uint8_t> binary(4096, 0);
    binary[0] = 0x7F;
    const std::string list = dir.write("binary.m3u", binary);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--check", list}, std::vector<std::string>{list}}) {
        SCOPED_TRACE(args.size());
        const ChildResult refused = runChild(kSimPlayer, simSetup(args));
        EXPECT_EQ(refused.exitStatus, 1);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err, list + " is not a playlist: it is not text.\n");
    }
}

TEST_F(PlayProgramTest, CheckGoesThroughEveryFile) {
    const std::string good = wave("good.wav", 44100, 3ull * 6 * 44100);
    const std::string bad = wave("bad.wav", 48000, 6ull * 48000, 1, 16);
    const std::string missing = dir.file("missing.wav");
    const ChildResult r = runChild(kShippedPlayer, simSetup({"--check", bad, missing, good}));
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.out, "file: " + bad +
                         "\nsample rate: 48000 Hz\nrate: 48k\nplay time: 00:00:01\n"
                         "data offset: 44\ndata size: 288000\n"
                         "file: " +
                         missing + "\nfile: " + good +
                         "\nsample rate: 44100 Hz\nrate: 44.1k\nplay time: 00:00:03\n"
                         "data offset: 44\ndata size: 793800\n");
    EXPECT_EQ(r.err, "This file is not a STEREO data!\nWave file must be 24bit!\nCan't open file " +
                         missing + ", error = 2\n");
    EXPECT_EQ(runChild(kShippedPlayer, simSetup({"--check", good, good})).exitStatus, 0);
    EXPECT_FALSE(boardLog().written);
}

TEST_F(PlayProgramTest, ProgressLineFollowsTheStreamOnATerminal) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a pseudo-terminal for standard error";
#endif
    // 2 s of audio in 23 full blocks: the remaining time counts 1, then 0.
    const std::string path = wave("two.wav", 48000, 2ull * 6 * 48000);
    ChildProcess::Setup setup = simSetup({path});
    setup.stderrIsTerminal = true;
    // The line shows the stream's newest state: a board on a clock (twice
    // 48k), so that each block is there to be drawn.
    setup.env["MORVANE_SIM_PACED_BPS"] = std::to_string(2 * 6 * 48000);
    ChildProcess child(kSimPlayer, setup);
    ASSERT_TRUE(child.started());
    const ChildResult r = child.finish();
    EXPECT_EQ(r.exitStatus, 0);

    const auto line = [](int filled, const char* time) {
        return "\r[" + std::string(size_t(filled), '#') + std::string(size_t(40 - filled), '.') +
               "] " + time;
    };
    // The bar follows the blocks the board has taken: the 16 queued first
    // are not played yet, so it starts with the first block over 0 to 22.
    const size_t first = withoutStreamNotes(r.err).find("\r[");
    ASSERT_NE(first, std::string::npos) << withoutStreamNotes(r.err);
    EXPECT_EQ(withoutStreamNotes(r.err).substr(first, line(1 * 40 / 22, "00:00:02").size()),
              line(1 * 40 / 22, "00:00:02"))
        << withoutStreamNotes(r.err);
    const size_t full = withoutStreamNotes(r.err).find(line(40, "00:00:00"));
    ASSERT_NE(full, std::string::npos) << withoutStreamNotes(r.err);
    // At the end the line is wiped, and nothing else was written: no empty
    // bar with the full time after the full one.
    const std::string wipe = "\r" + std::string(1 + 40 + 2 + 8, ' ') + "\r";
    EXPECT_EQ(withoutStreamNotes(r.err).substr(full + line(40, "00:00:00").size()), wipe)
        << withoutStreamNotes(r.err);
    EXPECT_EQ(withoutStreamNotes(r.err).find('\n'), std::string::npos);
}

TEST_F(PlayProgramTest, AFirstReadThatHangsIsToldInPlaceOfTheProgressLine) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a pseudo-terminal for standard error";
#endif
    const std::string path = wave("late.wav", 48000, 2ull * 6 * 48000);
    ChildProcess::Setup setup = simSetup({path});
    // Inside the stream's first read, past what the check of the header reads.
    setup.env["MORVANE_SIM_STALLS"] = "200000:800";
    setup.stderrIsTerminal = true;
    // The terminal shows the newest line: a board on a clock, so that the
    // wipe and the bar are each there to be drawn before the next.
    setup.env["MORVANE_SIM_PACED_BPS"] = std::to_string(2 * 6 * 48000);
    ChildProcess child(kSimPlayer, setup);
    ASSERT_TRUE(child.started());
    const ChildResult r = child.finish();
    EXPECT_EQ(r.exitStatus, 0);
    // Said first, then wiped before the bar is drawn over it.
    const std::string waiting = "\rWaiting for the file...";
    EXPECT_EQ(withoutStreamNotes(r.err).compare(0, waiting.size(), waiting), 0)
        << withoutStreamNotes(r.err);
    const std::string wipe = "\r" + std::string(waiting.size() - 1, ' ') + "\r";
    EXPECT_EQ(withoutStreamNotes(r.err).compare(waiting.size(), wipe.size(), wipe), 0)
        << withoutStreamNotes(r.err);
    EXPECT_NE(withoutStreamNotes(r.err).find("\r[", waiting.size() + wipe.size()),
              std::string::npos)
        << withoutStreamNotes(r.err);
    EXPECT_EQ(withoutStreamNotes(r.err).find('\n'), std::string::npos) << withoutStreamNotes(r.err);

    // Written to a file or a pipe, standard error keeps what happened only.
    setup.stderrIsTerminal = false;
    const ChildResult logged = runChild(kSimPlayer, setup);
    EXPECT_EQ(logged.exitStatus, 0);
    EXPECT_EQ(withoutStreamNotes(logged.err), "");
}

TEST_F(PlayProgramTest, ProgressLineNamesTheFilePlayingAndCountsDownItsTime) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a pseudo-terminal for standard error";
#endif
    // Two seconds of audio, then three, as one stream.
    const std::string first = wave("first.wav", 48000, 2ull * 6 * 48000);
    const std::string second = wave("second.wav", 48000, 3ull * 6 * 48000);
    ChildProcess::Setup setup = simSetup({first, second});
    setup.stderrIsTerminal = true;
    setup.env["MORVANE_SIM_PACED_BPS"] = std::to_string(2 * 6 * 48000);  // as above
    ChildProcess child(kSimPlayer, setup);
    ASSERT_TRUE(child.started());
    const ChildResult r = child.finish();
    EXPECT_EQ(r.exitStatus, 0);

    const auto line = [](int filled, const char* time, const char* name) {
        return "\r[" + std::string(size_t(filled), '#') + std::string(size_t(40 - filled), '.') +
               "] " + time + " " + name;
    };
    const size_t firstEnds = r.err.find(line(40, "00:00:00", "first.wav"));
    ASSERT_NE(firstEnds, std::string::npos) << r.err;
    // Then it names the second file, and counts it from its start, over its
    // own blocks.
    const size_t secondStarts = r.err.find(line(0, "00:00:03", "second.wav"), firstEnds);
    ASSERT_NE(secondStarts, std::string::npos) << r.err;
    const std::string secondEnds = line(40, "00:00:00", "second.wav");
    const size_t full = r.err.find(secondEnds, secondStarts);
    ASSERT_NE(full, std::string::npos) << r.err;
    // Then only the wipe: no empty bar with the full time.
    EXPECT_EQ(r.err.find("\r[", full + secondEnds.size()), std::string::npos) << r.err;
    // Each file is named once, on the line: no "file:" line says it again.
    EXPECT_EQ(r.err.find("file: "), std::string::npos) << r.err;
}

}  // namespace
}  // namespace morvane::test
