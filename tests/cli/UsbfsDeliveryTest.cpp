// What morvane-play says of the way the audio takes and of what reached the
// board, through the shipped program, libusb and all, against the board
// emulated at the usbfs level: the signal path line of each stream, the
// delivery verdict of each file, and the settle time each stream begins with.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "doubles/UsbfsBoard.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/FlacFixture.h"
#include "tests/fixtures/DeliveryLines.h"
#include "tests/fixtures/StreamExpect.h"
#include "texts/Texts.h"

namespace morvane::test {
namespace {

class UsbfsDeliveryTest : public ::testing::Test {
  protected:
    TempDir dir;

    std::string wave(const std::string& name, uint32_t hz, uint64_t dataBytes) {
        WaveLayout layout;
        layout.sampleRate = hz;
        layout.dataBytes = dataBytes;
        return dir.writeWave(name, layout);
    }

    static ChildResult play(const std::vector<std::string>& args) {
        ChildProcess::Setup setup;
        setup.args = args;
        return runChild(MORVANE_PLAY, setup);
    }
};

// The line of a stream of the default coefficients on the emulated board.
std::string signalPathLine(const std::string& head, const std::string& speed) {
    return "Signal path: " + head + " > 04b4:1004 bus 1 port 2, " + speed +
           " > coefficients 3FFFFFFF,0,0,0,0 (default)\n";
}

TEST_F(UsbfsDeliveryTest, TheSignalPathNamesTheFileTheBoardAndItsLink) {
    FlacLayout layout;
    layout.sampleRate = 44100;
    layout.bitsPerSample = 16;
    layout.frames = 20ull * 4096 + 77;
    const FlacFile flac = encodeFlac(layout);
    ASSERT_FALSE(flac.bytes.empty());
    const std::string path = dir.write("cd.flac", flac.bytes);
    const struct {
        const char* speed;
        const char* said;
    } cases[] = {{"480", "high speed"}, {"12", "full speed"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        UsbfsBoardConfig config;
        config.speed = c.speed;
        UsbfsBoard board(config);
        const ChildResult r = play({path});
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(r.err,
                  signalPathLine("FLAC 16-bit 44.1 kHz > 24-bit, zero low bits > 44.1k", c.said) +
                      formatMessage(kMsgReachedBoardFlac, path, 0) + "\n");
    }
}

// One bit changed in a transfer's buffer after it was queued, before the USB
// stack took it: the board gets the changed byte, and the file is said not to
// have reached it exact, from the block that holds the byte on.
TEST_F(UsbfsDeliveryTest, ABitChangedInAQueuedTransferIsFoundAndTimed) {
    struct Case {
        const char* name;
        bool flac;
        uint32_t hz;
        uint32_t bits;
        size_t urb;       // the transfer changed, from 0
        size_t byte;      // in its block
        uint8_t mask;     // the bit
        uint64_t tenths;  // where its block begins in the file
    };
    const Case cases[] = {
        // 25 blocks of 24576 bytes at 288000 bytes a second: 2.13 s.
        {"WAVE", false, 48000, 24, 25, 1000, 0x10, 21},
        // A low bit of a 16-bit sample, which the shift back to 16 bits
        // would lose: 20 blocks at 264600 bytes a second, 1.86 s.
        {"16-bit FLAC, a low bit", true, 44100, 16, 20, 3000, 0x01, 18},
        // 17 blocks at 576000 bytes a second: 0.73 s.
        {"24-bit FLAC", true, 96000, 24, 17, 5, 0x80, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path;
        std::vector<uint8_t> clean;
        if (c.flac) {
            FlacLayout layout;
            layout.sampleRate = c.hz;
            layout.bitsPerSample = c.bits;
            layout.frames = 40ull * 4096 + 11;
            const FlacFile flac = encodeFlac(layout);
            ASSERT_FALSE(flac.bytes.empty());
            path = dir.write("changed.flac", flac.bytes);
            clean = boardBytes(flac.samples, c.bits);
            clean.resize((clean.size() / kSmallBlock + 1) * kSmallBlock, 0);
        } else {
            path = wave("changed.wav", c.hz, 40ull * kSmallBlock + 100);
            clean = expectedStreamBytes(40ull * kSmallBlock + 100, kSmallBlock);
        }
        UsbfsBoardConfig config;
        config.flipUrb = c.urb;
        config.flipByte = c.byte;
        config.flipMask = c.mask;
        UsbfsBoard board(config);
        const ChildResult r = play({path});
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_EQ(withoutSignalPath(r.err), notReachedText(path, c.tenths) + "\n");
        // The board took the changed byte, and only that one differs.
        std::vector<uint8_t> want = clean;
        want[c.urb * kSmallBlock + c.byte] ^= c.mask;
        EXPECT_EQ(firstDifference(board.bytesTaken(), want), "");
    }
}

// The zeros of the settle go out first in each stream, at its rate, and never
// between the files of a run: 500 ms is 24000 frames at 48k, 48000 at 96k.
TEST_F(UsbfsDeliveryTest, EachStreamBeginsWithTheSettleTimeOfZeros) {
    auto withSettle = [](uint64_t zeroBytes, std::vector<uint8_t> stream) {
        stream.insert(stream.begin(), zeroBytes, 0);
        stream.resize((stream.size() / kSmallBlock + 1) * kSmallBlock, 0);
        return stream;
    };
    auto chunk = [](uint64_t n) {
        std::vector<uint8_t> out(n);
        for (uint64_t i = 0; i < n; ++i) {
            out[i] = sampleByte(i);
        }
        return out;
    };
    {
        SCOPED_TRACE("one file at 48k");
        const uint64_t data = 20ull * kSmallBlock + 600;
        const std::string path = wave("one.wav", 48000, data);
        UsbfsBoard board;
        const ChildResult r = play({"--settle", "500", path});
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(withoutSignalPath(r.err), reachedLine(path));
        EXPECT_EQ(firstDifference(board.bytesTaken(), withSettle(24000ull * 6, chunk(data))), "");
    }
    {
        SCOPED_TRACE("two files at 48k, then one at 96k");
        const uint64_t a = 17ull * kSmallBlock + 60;
        const uint64_t b = 9ull * kSmallBlock + 6;
        const uint64_t c = 18ull * kSmallBlock + 12;
        const std::string pa = wave("a.wav", 48000, a);
        const std::string pb = wave("b.wav", 48000, b);
        const std::string pc = wave("c.wav", 96000, c);
        UsbfsBoard board;
        const ChildResult r = play({"--settle=500", pa, pb, pc});
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        std::vector<uint8_t> run = chunk(a);
        const std::vector<uint8_t> second = chunk(b);
        run.insert(run.end(), second.begin(), second.end());
        std::vector<uint8_t> want = withSettle(24000ull * 6, run);
        const std::vector<uint8_t> last = withSettle(48000ull * 6, chunk(c));
        want.insert(want.end(), last.begin(), last.end());
        EXPECT_EQ(firstDifference(board.bytesTaken(), want), "");
        // The settle is none of a file's audio: each still reached the board.
        EXPECT_EQ(withoutSignalPath(r.err), "file: " + pa + "\nfile: " + pb + "\n" +
                                                reachedLines({pa, pb}, "\n") + "file: " + pc +
                                                "\n" + reachedLine(pc));
    }
}

TEST_F(UsbfsDeliveryTest, SettleTakesZeroToFiveSecondsInMilliseconds) {
    const std::string path = wave("short.wav", 48000, 17ull * kSmallBlock);
    for (const char* wrong : {"5001", "-1", "", "1.5", "99999"}) {
        SCOPED_TRACE(wrong);
        const ChildResult r = play({"--settle", wrong, path});
        EXPECT_EQ(r.exitStatus, 2);
        EXPECT_NE(r.err.find("invalid time '" + std::string(wrong) + "' for --settle"),
                  std::string::npos)
            << r.err;
    }
}

}  // namespace
}  // namespace morvane::test
