// Albums from cue sheets through the shipped morvane-play, libusb and all,
// against the board emulated at the usbfs level: what the board receives of
// a whole album and of some of its tracks, byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device/VendorRequests.h"
#include "doubles/UsbfsBoard.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/FlacFixture.h"
#include "tests/fixtures/DeliveryLines.h"
#include "tests/fixtures/StreamExpect.h"
#include "texts/Texts.h"

namespace morvane::test {
namespace {

constexpr uint64_t kFrame = 6;
constexpr uint64_t kSecond44k = 44100 * kFrame;  // bytes of a second at 44.1k

// Bytes [first, first + count) of a test data chunk.
std::vector<uint8_t> chunkBytes(uint64_t first, uint64_t count) {
    std::vector<uint8_t> out;
    out.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        out.push_back(sampleByte(first + i));
    }
    return out;
}

void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
}

// `bytes` as the board gets them: whole blocks, the last one zero-padded.
std::vector<uint8_t> padToBlock(std::vector<uint8_t> bytes, uint32_t blockSize) {
    bytes.resize((bytes.size() / blockSize + 1) * blockSize, 0);
    return bytes;
}

std::string bitExactLine(const std::string& path) {
    return formatMessage(kMsgReachedBoardFlac, path, 0) + "\n";
}

size_t timesSaid(const std::string& err, const std::string& text) {
    size_t n = 0;
    for (size_t at = err.find(text); at != std::string::npos; at = err.find(text, at + 1)) {
        ++n;
    }
    return n;
}

// One start and one stop: one stream.
const std::vector<std::string> kOneStream = {"rate", "coef", "start", "bulk", "stop"};

class UsbfsCuePlayTest : public ::testing::Test {
  protected:
    TempDir dir;

    ChildResult play(const std::vector<std::string>& args) {
        ChildProcess::Setup setup;
        setup.args = args;
        return runChild(MORVANE_PLAY, setup);
    }

    std::string wave(const char* name, uint64_t dataBytes) {
        WaveLayout layout;
        layout.sampleRate = 44100;
        layout.dataBytes = dataBytes;
        return dir.writeWave(name, layout);
    }

    std::string sheet(const char* name, const std::string& text) {
        return dir.write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
};

// Three tracks of one WAVE image, at 0, 2 and 4 seconds, with a pregap
// before track 3 that track 2 plays at its end.
const char* const kImageSheet =
    "TITLE \"Album\"\nPERFORMER \"Band\"\nFILE \"image.wav\" WAVE\n"
    "TRACK 01 AUDIO\nTITLE \"One\"\nINDEX 01 00:00:00\n"
    "TRACK 02 AUDIO\nTITLE \"Two\"\nINDEX 01 00:02:00\n"
    "TRACK 03 AUDIO\nTITLE \"Three\"\nINDEX 00 00:03:37\nINDEX 01 00:04:00\n";

TEST_F(UsbfsCuePlayTest, AWholeImageIsOneStreamOfItsDataAndATrackIsExactlyItsFrames) {
    const uint64_t dataBytes = 6 * kSecond44k + 5 * kFrame;
    wave("image.wav", dataBytes);
    const std::string cue = sheet("image.cue", kImageSheet);
    // With --no-gapless too: the sheet is one FILE, its album one stream.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{cue}, std::vector<std::string>{"--no-gapless", cue}}) {
        SCOPED_TRACE(args.front());
        UsbfsBoard board;
        const ChildResult r = play(args);
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        // The image's delivery said once, for the whole of it.
        EXPECT_EQ(timesSaid(r.err, "reached the board"), 1u) << r.err;
        EXPECT_EQ(timesSaid(r.err, formatMessage(kMsgReachedBoardWave, dir.file("image.wav"), 0)),
                  1u)
            << r.err;
        EXPECT_EQ(requestOrder(board.events()), kOneStream);
        EXPECT_EQ(
            firstDifference(joined(board.bulkData()), expectedStreamBytes(dataBytes, kSmallBlock)),
            "");
    }
    {
        // Track 2 runs on to track 3's INDEX 01, its pregap included.
        UsbfsBoard board;
        const ChildResult r = play({"--tracks", "2", cue});
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(timesSaid(r.err, "reached the board"), 0u) << r.err;
        EXPECT_EQ(requestOrder(board.events()), kOneStream);
        EXPECT_EQ(
            firstDifference(joined(board.bulkData()),
                            padToBlock(chunkBytes(2 * kSecond44k, 2 * kSecond44k), kSmallBlock)),
            "");
    }
    {
        // Tracks 1 and 3: two tracks apart, one stream, each exactly.
        UsbfsBoard board;
        const ChildResult r = play({"--tracks", "1,3-3", cue});
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(requestOrder(board.events()), kOneStream);
        std::vector<uint8_t> want = chunkBytes(0, 2 * kSecond44k);
        append(want, chunkBytes(4 * kSecond44k, dataBytes - 4 * kSecond44k));
        EXPECT_EQ(firstDifference(joined(board.bulkData()), padToBlock(want, kSmallBlock)), "");
    }
}

// Three files, file 2 beginning with track 2's pregap (INDEX 00 at its
// start, INDEX 01 a second in): the album is the files back to back, and
// track 2 alone starts a second into file 2.
TEST_F(UsbfsCuePlayTest, AThreeFileSheetWithAPregapAtTheStartOfFile2) {
    const uint64_t a = 2 * kSecond44k + 3 * kFrame;
    const uint64_t b = 3 * kSecond44k;
    const uint64_t c = 2 * kSecond44k + kFrame;
    wave("a.wav", a);
    wave("b.wav", b);
    wave("c.wav", c);
    const std::string cue =
        sheet("album.cue",
              "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
              "FILE \"b.wav\" WAVE\nTRACK 02 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:01:00\n"
              "FILE \"c.wav\" WAVE\nTRACK 03 AUDIO\nINDEX 01 00:00:00\n");
    {
        UsbfsBoard board;
        const ChildResult r = play({cue});
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(requestOrder(board.events()), kOneStream);
        EXPECT_EQ(
            firstDifference(joined(board.bulkData()), expectedRunBytes({a, b, c}, kSmallBlock)),
            "");
    }
    {
        UsbfsBoard board;
        const ChildResult r = play({"--tracks=2", cue});
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(requestOrder(board.events()), kOneStream);
        EXPECT_EQ(firstDifference(joined(board.bulkData()),
                                  padToBlock(chunkBytes(kSecond44k, b - kSecond44k), kSmallBlock)),
                  "");
    }
}

// PREGAP and POSTGAP are silence no file holds, sent as zero frames.
TEST_F(UsbfsCuePlayTest, PregapAndPostgapAreZeroFrames) {
    const uint64_t dataBytes = 4 * kSecond44k;
    wave("image.wav", dataBytes);
    const std::string cue =
        sheet("image.cue",
              "FILE \"image.wav\" WAVE\nTRACK 01 AUDIO\nPREGAP 00:01:00\nINDEX 01 00:00:00\n"
              "TRACK 02 AUDIO\nINDEX 01 00:02:00\nPOSTGAP 00:00:30\n");
    UsbfsBoard board;
    const ChildResult r = play({cue});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(requestOrder(board.events()), kOneStream);
    std::vector<uint8_t> want(kSecond44k, 0);
    append(want, chunkBytes(0, dataBytes));
    want.resize(want.size() + kSecond44k * 30 / 75, 0);
    EXPECT_EQ(firstDifference(joined(board.bulkData()), padToBlock(want, kSmallBlock)), "");
}

// A FLAC image with its sheet beside it, and with its sheet inside: the
// album is decoded once and said bit-exact once; --tracks plays exactly the
// tracks' frames and says nothing of the signature.
TEST_F(UsbfsCuePlayTest, AFlacImageIsBitExactWholeAndExactInPart) {
    FlacLayout layout;
    layout.sampleRate = 44100;
    layout.frames = 44100 * 5 + 17;
    const std::string sheetText =
        "FILE \"image.flac\" WAVE\nTRACK 01 AUDIO\nTITLE \"One\"\nINDEX 01 00:00:00\n"
        "TRACK 02 AUDIO\nTITLE \"Two\"\nINDEX 00 00:01:50\nINDEX 01 00:02:00\n"
        "TRACK 03 AUDIO\nTITLE \"Three\"\nINDEX 01 00:04:00\n";
    const FlacFile plain = encodeFlac(layout);
    ASSERT_FALSE(plain.bytes.empty());
    const std::vector<uint8_t> all = boardBytes(plain.samples, 24);
    const std::string image = dir.write("image.flac", plain.bytes);
    const std::string cue = sheet("image.cue", sheetText);
    const std::string inside =
        dir.write("inside.flac",
                  encodeFlac(layout, flacTestSamples(layout), {"CUESHEET=" + sheetText}).bytes);
    for (const auto& [given, file] :
         std::vector<std::pair<std::string, std::string>>{{cue, image}, {inside, inside}}) {
        SCOPED_TRACE(given);
        {
            UsbfsBoard board;
            const ChildResult r = play({given});
            EXPECT_EQ(r.exitStatus, 0) << r.err;
            // Each track named as it starts; the signature said once, for the image.
            EXPECT_EQ(withoutSignalPath(r.err),
                      "track 01: One\ntrack 02: Two\ntrack 03: Three\n" + bitExactLine(file));
            EXPECT_EQ(requestOrder(board.events()), kOneStream);
            EXPECT_EQ(firstDifference(joined(board.bulkData()), padToBlock(all, kSmallBlock)), "");
        }
        {
            UsbfsBoard board;
            const ChildResult r = play({"--tracks", "2-3", given});
            EXPECT_EQ(r.exitStatus, 0) << r.err;
            EXPECT_EQ(withoutSignalPath(r.err), "track 02: Two\ntrack 03: Three\n");
            EXPECT_EQ(requestOrder(board.events()), kOneStream);
            const std::vector<uint8_t> want(all.begin() + 2 * kSecond44k, all.end());
            EXPECT_EQ(firstDifference(joined(board.bulkData()), padToBlock(want, kSmallBlock)), "");
        }
    }
}

// A track past 4 GiB of an RF64 image (sparse, 75 minutes at 192k) plays
// from its first frame to its last, and not a frame either side.
TEST_F(UsbfsCuePlayTest, ATrackPast4GiBOfAnRf64ImagePlaysFromItsFirstFrame) {
    constexpr uint64_t kRate = 192000;
    const uint64_t frames = kRate * 60 * 75;
    WaveLayout layout;
    layout.rf64 = true;
    layout.sampleRate = uint32_t(kRate);
    layout.declaredDataSize = int64_t(frames * kFrame);
    const std::string path = dir.writeWave("image.wav", layout);
    const uint64_t dataOffset = std::filesystem::file_size(path);
    std::filesystem::resize_file(path, dataOffset + frames * kFrame);
    // Track 2 from one cue frame after 70:00 (2560 samples at 192k) to 70:01:00.
    const uint64_t first = kRate * 60 * 70 + 2560;
    const uint64_t count = kRate * 60 * 70 + kRate - first;
    const auto put = [&](uint64_t frame, uint8_t value) {
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(std::streamoff(dataOffset + frame * kFrame));
        const std::vector<uint8_t> bytes(kFrame, value);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(kFrame));
        ASSERT_TRUE(out.good());
    };
    put(first - 1, 0x11);  // track 1's last frame
    put(first, 0x22);
    put(first + count - 1, 0x33);
    put(first + count, 0x44);  // track 3's first
    const std::string cue = sheet("image.cue",
                                  "FILE image.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                                  "TRACK 02 AUDIO\nINDEX 01 70:00:01\n"
                                  "TRACK 03 AUDIO\nINDEX 01 70:01:00\n");
    UsbfsBoard board;
    const ChildResult r = play({"--tracks", "2", cue});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(requestOrder(board.events()), kOneStream);
    std::vector<uint8_t> want(count * kFrame, 0);
    std::fill(want.begin(), want.begin() + kFrame, uint8_t(0x22));
    std::fill(want.end() - kFrame, want.end(), uint8_t(0x33));
    EXPECT_EQ(firstDifference(joined(board.bulkData()), padToBlock(want, kLargeBlock)), "");
}

// A sheet refused as a whole says why and sends nothing to the board.
TEST_F(UsbfsCuePlayTest, ARefusedSheetSendsNothing) {
    wave("image.wav", 4 * kSecond44k);
    const std::string cue = sheet("bad.cue",
                                  "FILE \"image.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:02:00\n"
                                  "TRACK 02 AUDIO\nINDEX 01 00:01:00\n");
    UsbfsBoard board;
    const ChildResult r = play({cue});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(r.err.find(cue), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(", line 5: "), std::string::npos) << r.err;  // the backward INDEX
    EXPECT_TRUE(board.controlRequests().empty());
    EXPECT_EQ(board.bulkSubmitted(), 0u);
}

}  // namespace
}  // namespace morvane::test
