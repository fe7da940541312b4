// FLAC files through the shipped morvane-play, libusb and all, against the
// board emulated at the usbfs level: what the board receives of each, byte
// for byte, and what the program says of the files it refuses or finds
// damaged.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "device/VendorRequests.h"
#include "doubles/UsbfsBoard.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/FlacFixture.h"
#include "tests/fixtures/DeliveryLines.h"
#include "tests/fixtures/StreamExpect.h"
#include "texts/CommandLineTexts.h"
#include "texts/Texts.h"

namespace morvane::test {
namespace {

using Event = UsbfsBoard::Event;

// `bytes` as the board gets them: whole blocks, the last one zero-padded.
std::vector<uint8_t> padToBlock(std::vector<uint8_t> bytes, uint32_t blockSize) {
    bytes.resize((bytes.size() / blockSize + 1) * blockSize, 0);
    return bytes;
}

// The rate codes the program sent, in order.
std::vector<std::vector<uint8_t>> rateRequests(const UsbfsBoard& board) {
    std::vector<std::vector<uint8_t>> out;
    for (const Event& e : board.controlRequests()) {
        if (e.setup.bRequest == VR_CONFIG && e.setup.wValue != kConfigCoefficients) {
            out.push_back(e.data);
        }
    }
    return out;
}

std::string bitExactLine(const std::string& path) {
    return formatMessage(kMsgReachedBoardFlac, path, 0) + "\n";
}

class UsbfsFlacPlayTest : public ::testing::Test {
  protected:
    TempDir dir;

    ChildResult play(const std::vector<std::string>& args) {
        ChildProcess::Setup setup;
        setup.args = args;
        return runChild(MORVANE_PLAY, setup);
    }
};

struct PlayCase {
    const char* name;
    uint32_t sampleRate;
    uint32_t bitsPerSample;
    uint8_t rateCode;
};

// 24-bit samples go out as they are; 16 and 20 bits shifted up to 24. Each
// stream ends in a zero-padded block, and the file says it played bit-exact.
TEST_F(UsbfsFlacPlayTest, EachFileReachesTheBoardByteExact) {
    const PlayCase cases[] = {
        {"24-bit 96k", 96000, 24, 3},
        {"16-bit 44.1k", 44100, 16, 0},
        {"20-bit 48k", 48000, 20, 1},
    };
    for (const PlayCase& c : cases) {
        SCOPED_TRACE(c.name);
        FlacLayout layout;
        layout.sampleRate = c.sampleRate;
        layout.bitsPerSample = c.bitsPerSample;
        // 20 blocks and a part of one: more than the ring, and a last block
        // the file does not fill.
        layout.frames = 20ull * (kSmallBlock / 6) + 1234;
        const FlacFile flac = encodeFlac(layout);
        ASSERT_FALSE(flac.bytes.empty());
        const std::string path = dir.write("file.flac", flac.bytes);

        UsbfsBoard board;
        const ChildResult r = play({path});
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(withoutSignalPath(r.err), bitExactLine(path));
        EXPECT_EQ(rateRequests(board), (std::vector<std::vector<uint8_t>>{{c.rateCode}}));
        EXPECT_EQ(requestOrder(board.events()),
                  (std::vector<std::string>{"rate", "coef", "start", "bulk", "stop"}));
        const std::vector<uint8_t> want =
            padToBlock(boardBytes(flac.samples, c.bitsPerSample), kSmallBlock);
        const std::vector<uint8_t> got = joined(board.bulkData());
        EXPECT_EQ(firstDifference(got, want), "");
    }
}

// An encoder writing to a pipe leaves the total and the signature zero: the
// file plays to its last frame all the same, and says nothing of a proof it
// cannot give.
TEST_F(UsbfsFlacPlayTest, AFileWithoutLengthOrSignaturePlaysToItsEnd) {
    FlacLayout layout;
    layout.sampleRate = 48000;
    layout.bitsPerSample = 24;
    layout.frames = 18ull * (kSmallBlock / 6) + 4321;
    layout.seekable = false;
    const FlacFile flac = encodeFlac(layout);
    ASSERT_FALSE(flac.bytes.empty());
    const std::string path = dir.write("piped.flac", flac.bytes);

    // As the run of one that morvane-play makes of it, and alone.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{path}, std::vector<std::string>{"--no-gapless", path}}) {
        SCOPED_TRACE(args.front());
        UsbfsBoard board;
        const ChildResult r = play(args);
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(withoutSignalPath(r.err), "");
        EXPECT_EQ(firstDifference(joined(board.bulkData()),
                                  padToBlock(boardBytes(flac.samples, 24), kSmallBlock)),
                  "");
    }
}

// A run is decided by the rate button: FLAC and WAVE files at one rate play
// back to back as one stream.
TEST_F(UsbfsFlacPlayTest, ARunOfFlacWaveFlacAtOneRateIsOneStream) {
    FlacLayout layout;
    layout.sampleRate = 48000;
    layout.bitsPerSample = 16;
    layout.frames = 7ull * (kSmallBlock / 6) + 99;
    const FlacFile first = encodeFlac(layout);
    layout.bitsPerSample = 24;
    layout.frames = 6ull * (kSmallBlock / 6) + 501;
    const FlacFile third = encodeFlac(layout);
    ASSERT_FALSE(first.bytes.empty());
    ASSERT_FALSE(third.bytes.empty());
    WaveLayout wave;
    wave.sampleRate = 48000;
    wave.dataBytes = 5ull * kSmallBlock + 36;
    const std::string a = dir.write("a.flac", first.bytes);
    const std::string b = dir.writeWave("b.wav", wave);
    const std::string c = dir.write("c.flac", third.bytes);

    UsbfsBoard board;
    const ChildResult r = play({a, b, c});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_NE(r.err.find(bitExactLine(a)), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(bitExactLine(c)), std::string::npos) << r.err;
    EXPECT_EQ(requestOrder(board.events()),
              (std::vector<std::string>{"rate", "coef", "start", "bulk", "stop"}));

    std::vector<uint8_t> want = boardBytes(first.samples, 16);
    for (uint64_t i = 0; i < wave.dataBytes; ++i) {
        want.push_back(sampleByte(i));
    }
    const std::vector<uint8_t> last = boardBytes(third.samples, 24);
    want.insert(want.end(), last.begin(), last.end());
    EXPECT_EQ(firstDifference(joined(board.bulkData()), padToBlock(want, kSmallBlock)), "");
}

// A FLAC file the board cannot play is refused with its message, and the
// board is not even opened.
TEST_F(UsbfsFlacPlayTest, RefusedFilesSayWhyAndSendNothing) {
    FlacLayout mono;
    mono.channels = 1;
    mono.sampleRate = 48000;
    const FlacFile monoFile = encodeFlac(mono);
    ASSERT_FALSE(monoFile.bytes.empty());
    std::vector<uint8_t> damaged = encodeFlac(FlacLayout{}).bytes;
    damaged.resize(20);  // cut inside STREAMINFO

    struct Refusal {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string message;  // "%s": the file's path
    };
    const Refusal refusals[] = {
        {"mono", monoFile.bytes, kMsgNotStereo},
        {"32-bit", flacHeaderOnly(2, 48000, 32, 48000), formatMessage(kMsgFlacTooManyBits, "", 32)},
        {"384 kHz", flacHeaderOnly(2, 384000, 24, 384000), kMsgRateError},
        {"damaged STREAMINFO", damaged, kMsgFlacDamaged},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        const std::string path = dir.write("refused.flac", refusal.bytes);
        UsbfsBoard board;
        const ChildResult r = play({path});
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_EQ(r.err, formatMessage(refusal.message.c_str(), path, 0) + "\n");
        EXPECT_TRUE(board.controlRequests().empty());
        EXPECT_EQ(board.bulkSubmitted(), 0u);
    }
}

// A frame that fails its CRC plays as silence of its own length, the rest
// of the file in place; the file is named damaged once, at the end, and
// fails. A wrong signature fails the same way, every byte as decoded.
TEST_F(UsbfsFlacPlayTest, DamageIsSilenceOfItsLengthAndOneSentenceAtTheEnd) {
    FlacLayout layout;
    layout.sampleRate = 48000;
    layout.bitsPerSample = 24;
    layout.blockSize = 4096;
    layout.frames = 20ull * (kSmallBlock / 6) + 777;
    const FlacFile flac = encodeFlac(layout);
    ASSERT_GT(flac.frameStarts.size(), 5u);
    const std::vector<uint8_t> clean = boardBytes(flac.samples, 24);

    {
        SCOPED_TRACE("a damaged frame");
        std::vector<uint8_t> bytes = flac.bytes;
        bytes[flac.frameStarts[3] + (flac.frameStarts[4] - flac.frameStarts[3]) / 2] ^= 0x40;
        const std::string path = dir.write("frame.flac", bytes);
        UsbfsBoard board;
        const ChildResult r = play({path});
        EXPECT_EQ(r.exitStatus, 1);
        // 4096 samples at 48 kHz: 85 ms, not "0.1 s".
        EXPECT_EQ(withoutSignalPath(r.err),
                  path + " is damaged: 1 frame (85 ms in all) could not be decoded.\n");
        std::vector<uint8_t> want = clean;
        const size_t frameBytes = size_t(layout.blockSize) * 6;
        std::fill(want.begin() + long(3 * frameBytes), want.begin() + long(4 * frameBytes), 0);
        EXPECT_EQ(firstDifference(joined(board.bulkData()), padToBlock(want, kSmallBlock)), "");
    }
    // The board takes every block as queued; only the signature differs, so
    // it is the decoding that is said to be wrong, not the board's way.
    FlacLayout cd = layout;
    cd.sampleRate = 44100;
    cd.bitsPerSample = 16;
    const FlacFile sixteen = encodeFlac(cd);
    ASSERT_FALSE(sixteen.bytes.empty());
    std::vector<uint8_t> oneBit = flac.bytes;
    oneBit[kStreamInfoMd5At + 5] ^= 0x01;
    // All 16 bytes another file's: the 24-bit file's signature.
    std::vector<uint8_t> another = sixteen.bytes;
    std::copy_n(flac.bytes.begin() + std::ptrdiff_t(kStreamInfoMd5At), 16,
                another.begin() + std::ptrdiff_t(kStreamInfoMd5At));
    const struct {
        const char* name;
        const std::vector<uint8_t>& bytes;
        std::vector<uint8_t> board;
    } signatures[] = {
        {"a changed signature", oneBit, clean},
        {"another file's signature, 16-bit", another, boardBytes(sixteen.samples, 16)},
    };
    for (const auto& c : signatures) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("md5.flac", c.bytes);
        UsbfsBoard board;
        const ChildResult r = play({path});
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_EQ(withoutSignalPath(r.err),
                  formatMessage(kMsgFlacSignatureMismatch, path, 0) + "\n");
        EXPECT_EQ(firstDifference(joined(board.bulkData()), padToBlock(c.board, kSmallBlock)), "");
    }
}

// --check reads STREAMINFO alone and says what the board gets; --verify
// decodes each file in full, without the board, and passes only bit-exact
// files.
TEST_F(UsbfsFlacPlayTest, CheckAndVerifyLeaveTheBoardAlone) {
    FlacLayout layout;
    layout.sampleRate = 44100;
    layout.bitsPerSample = 16;
    layout.frames = 20ull * (kSmallBlock / 6);
    const FlacFile flac = encodeFlac(layout);
    ASSERT_GT(flac.frameStarts.size(), 3u);
    const std::string good = dir.write("good.flac", flac.bytes);
    std::vector<uint8_t> bytes = flac.bytes;
    bytes[flac.frameStarts[2] + 40] ^= 0x10;
    const std::string frame = dir.write("frame.flac", bytes);
    bytes = flac.bytes;
    bytes[kStreamInfoMd5At] ^= 0x80;
    const std::string md5 = dir.write("md5.flac", bytes);
    layout.seekable = false;
    const std::string unsigned_ = dir.write("unsigned.flac", encodeFlac(layout).bytes);
    WaveLayout wave;
    wave.dataBytes = 20ull * kSmallBlock;
    const std::string notFlac = dir.writeWave("song.wav", wave);

    UsbfsBoard board;
    // The sizes are the board's bytes; a file written to a pipe has no total.
    const std::string format =
        "FLAC, 16-bit, 44.1 kHz: sent as 24-bit with zero low bits\n"
        "sample rate: 44100 Hz\nrate: 44.1k\n";
    const std::pair<std::string, std::string> checks[] = {
        {good, format + "play time: 00:00:01\nFLAC stream offset: 0\ndecoded size: " +
                   std::to_string(layout.frames * 6) + "\n"},
        {unsigned_, format + "play time: 00:00:00\nFLAC stream offset: 0\ndecoded size: unknown\n"},
    };
    for (const auto& [path, out] : checks) {
        const ChildResult check = play({"--check", path});
        EXPECT_EQ(check.exitStatus, 0) << check.err;
        EXPECT_EQ(check.out, out);
    }

    struct Verify {
        std::string path;
        int exitStatus;
        std::string out;
        std::string err;
    };
    const Verify cases[] = {
        {good, 0, formatMessage(kMsgFlacVerified, good, 0) + "\n", ""},
        // 4096 samples at 44.1 kHz: 93 ms.
        {frame, 1, frame + " is damaged: 1 frame (93 ms in all) could not be decoded.\n", ""},
        {md5, 1, formatMessage(kMsgFlacSignatureMismatch, md5, 0) + "\n", ""},
        {unsigned_, 1, formatMessage(kMsgFlacUnverifiable, unsigned_, 0) + "\n", ""},
        {notFlac, 1, "", formatMessage(kMsgVerifyNotFlac, notFlac, 0) + "\n"},
    };
    for (const Verify& c : cases) {
        SCOPED_TRACE(c.path);
        const ChildResult r = play({"--verify", c.path});
        EXPECT_EQ(r.exitStatus, c.exitStatus);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    const ChildResult all = play({"--verify", good, frame, good});
    EXPECT_EQ(all.exitStatus, 1);
    EXPECT_EQ(all.out, cases[0].out + cases[1].out + cases[0].out);
    EXPECT_TRUE(board.controlRequests().empty());
    EXPECT_EQ(board.bulkSubmitted(), 0u);
}

// Files made field by field that the player and --verify once misjudged:
// what the board gets of each, and what both say of it.
TEST_F(UsbfsFlacPlayTest, PlayAndVerifyTellWhatTheFramesHold) {
    FlacLayout layout;
    layout.sampleRate = 48000;
    layout.bitsPerSample = 24;
    layout.blockSize = 1024;
    // A quarter of it is more than the ring.
    layout.frames = 4ull * (17 * (kSmallBlock / 6) + 100);
    const FlacFile clean = encodeFlac(layout);
    ASSERT_FALSE(clean.bytes.empty());

    // STREAMINFO says a quarter of what the frames hold, the signature is
    // of all of it.
    std::vector<uint8_t> longer = clean.bytes;
    setStreamInfoTotal(longer, layout.frames / 4);
    // One frame with a bad CRC, then eleven frames of digital silence.
    std::vector<int32_t> samples = clean.samples;
    std::fill(samples.begin() + std::ptrdiff_t{2} * 9 * 1024,
              samples.begin() + std::ptrdiff_t{2} * 20 * 1024, 0);
    const FlacFile quiet = encodeFlac(layout, samples);
    std::vector<uint8_t> crc = quiet.bytes;
    crc[quiet.frameStarts[8] + 50] ^= 0x11;
    std::vector<int32_t> crcHeard = samples;
    std::fill(crcHeard.begin() + std::ptrdiff_t{2} * 8 * 1024,
              crcHeard.begin() + std::ptrdiff_t{2} * 9 * 1024, 0);
    // Frames of one size, and a smallest block size of 16 in STREAMINFO.
    std::vector<uint8_t> minBlock = clean.bytes;
    setStreamInfoMinBlockSize(minBlock, 16);

    const std::vector<int32_t> firstQuarter(clean.samples.begin(),
                                            clean.samples.begin() + long(layout.frames / 4) * 2);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<int32_t> heard;  // what the board gets
        int exitStatus;
        std::string said;  // "%s": the path; on standard error when played, out when verified
    };
    const Case cases[] = {
        {"longer than STREAMINFO says", longer, firstQuarter, 1,
         "%s is damaged: its frames hold 4.4 s of audio past the length its stream information "
         "(STREAMINFO) gives, and that audio was not played."},
        {"silence after a bad CRC", crc, crcHeard, 1,
         "%s is damaged: 1 frame (21 ms in all) could not be decoded."},
        {"smallest block size not the frames'", minBlock, clean.samples, 0, kMsgReachedBoardFlac},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("made.flac", c.bytes);
        const std::string said = formatMessage(c.said.c_str(), path, 0) + "\n";
        UsbfsBoard board;
        const ChildResult r = play({path});
        EXPECT_EQ(r.exitStatus, c.exitStatus);
        EXPECT_EQ(withoutSignalPath(r.err), said);
        EXPECT_EQ(firstDifference(joined(board.bulkData()),
                                  padToBlock(boardBytes(c.heard, 24), kSmallBlock)),
                  "");
        const ChildResult v = play({"--verify", path});
        EXPECT_EQ(v.exitStatus, c.exitStatus);
        EXPECT_EQ(v.out,
                  c.exitStatus == 0 ? formatMessage(kMsgFlacVerified, path, 0) + "\n" : said);
        EXPECT_EQ(v.err, "");
    }
}

// Intact files the board cannot take: --verify says they are intact, and
// apart from that why the board cannot take them; --check says what the
// file holds, but nothing of what the board would get.
TEST_F(UsbfsFlacPlayTest, VerifyTellsAnIntactFileFromOneTheBoardCannotTake) {
    struct Refused {
        const char* name;
        FlacLayout layout;
        std::string refusal;
        std::string format;
    };
    const Refused files[] = {
        {"mono", {1, 48000, 24, 30000, 4096, true}, kMsgNotStereo, "FLAC, 24-bit, 48 kHz"},
        {"6-channel", {6, 48000, 16, 30000, 4096, true}, kMsgNotStereo, "FLAC, 16-bit, 48 kHz"},
        {"32-bit",
         {2, 48000, 32, 30000, 4096, true},
         formatMessage(kMsgFlacTooManyBits, "", 32),
         "FLAC, 32-bit, 48 kHz"},
    };
    for (const Refused& f : files) {
        SCOPED_TRACE(f.name);
        const FlacFile flac = encodeFlac(f.layout);
        ASSERT_FALSE(flac.bytes.empty());
        const std::string path = dir.write("other.flac", flac.bytes);
        const ChildResult v = play({"--verify", path});
        EXPECT_EQ(v.exitStatus, 1);
        EXPECT_EQ(v.out, formatMessage(kMsgFlacIntact, path, 0) + "\n");
        EXPECT_EQ(v.err, f.refusal + "\n");
        const ChildResult c = play({"--check", path});
        EXPECT_EQ(c.exitStatus, 1);
        // Nor the bytes the board would get.
        EXPECT_EQ(c.out.find("sent "), std::string::npos) << c.out;
        EXPECT_EQ(c.out.find("decoded size"), std::string::npos) << c.out;
        EXPECT_EQ(c.out.rfind(f.format + "\n", 0), 0u) << c.out;
        EXPECT_EQ(c.err, f.refusal + "\n");
    }
}

// A FLAC file on a pipe: --verify says what Play says of a pipe; the same
// file redirected from a file verifies.
TEST_F(UsbfsFlacPlayTest, VerifyOfAPipeSaysWhatPlaySays) {
    FlacLayout layout;
    layout.sampleRate = 44100;
    layout.bitsPerSample = 16;
    layout.frames = 30000;
    const FlacFile flac = encodeFlac(layout);
    const std::string path = dir.write("t.flac", flac.bytes);
    ChildProcess::Setup setup;
    setup.args = {"--verify", "/dev/stdin"};
    ChildProcess::Redirects pipe;
    pipe.stdinPipe = std::string(flac.bytes.begin(), flac.bytes.end());
    const ChildResult r = runChild(MORVANE_PLAY, setup, pipe);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, formatMessage(kMsgNeedsSeekableFile, "/dev/stdin", 0) + "\n");

    ChildProcess::Redirects file;
    file.stdinFile = path;
    const ChildResult f = runChild(MORVANE_PLAY, setup, file);
    EXPECT_EQ(f.exitStatus, 0);
    EXPECT_EQ(f.out, formatMessage(kMsgFlacVerified, "/dev/stdin", 0) + "\n");
}

}  // namespace
}  // namespace morvane::test
