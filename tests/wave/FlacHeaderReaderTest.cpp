// Open File's checks of a FLAC file: its STREAMINFO block as libFLAC reads
// it, the refusals with their messages, and a damaged block.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "doubles/FaultyAudioFile.h"
#include "fixtures/FlacFixture.h"
#include "fixtures/WaveFixture.h"
#include "texts/Texts.h"
#include "wave/AudioFormat.h"
#include "wave/FlacHeaderReader.h"
#include "wave/LocalAudioFile.h"

namespace morvane {
namespace {

using Bytes = std::vector<uint8_t>;
using Messages = std::vector<std::string>;

// Runs the two steps in their needed order: detectFormat finds where the marker is, and the reader
// starts from that offset. The name handed to the reader is the one its messages quote, so the
// expected texts say x.flac whatever the temporary directory is called. The bytes must begin as
// FLAC, or the format check fails before the reader is judged.
FlacCheck checkBytes(const Bytes& bytes, FlacInfo& info) {
    test::TempDir dir;
    LocalAudioFile file;
    uint32_t cause = 0;
    EXPECT_TRUE(file.open(dir.write("x.flac", bytes), cause));
    const DetectedFormat format = detectFormat(file);
    EXPECT_EQ(format.format, AudioFormat::Flac);
    return FlacHeaderReader::read(file, format.flacOffset, "x.flac", info);
}

TEST(FlacHeaderReader, GivesStreamInfoOfAGoodFile) {
    const test::FlacFile flac = test::encodeFlac({2, 96000, 24, 96000 * 3 + 17, 4096, true});
    ASSERT_FALSE(flac.bytes.empty());
    for (const bool tagged : {false, true}) {
        SCOPED_TRACE(tagged ? "after an ID3v2 tag" : "plain");
        // The tag takes 10 + 300 + 10 = 320 bytes with its footer, the offset expected below.
        Bytes bytes = tagged ? test::id3Tag(300, true) : Bytes{};
        bytes.insert(bytes.end(), flac.bytes.begin(), flac.bytes.end());
        FlacInfo info;
        const FlacCheck check = checkBytes(bytes, info);
        EXPECT_FALSE(check.error);
        EXPECT_TRUE(check.messages.empty());
        EXPECT_EQ(info.flacOffset, tagged ? 320u : 0u);
        EXPECT_EQ(info.sampleRate, 96000u);
        EXPECT_EQ(info.channels, 2u);
        EXPECT_EQ(info.bitsPerSample, 24u);
        EXPECT_EQ(info.totalSamples, 96000u * 3 + 17);
        // 288017 samples of 6 bytes, the size after widening to the board's 24 bits and not the
        // size of the file.
        EXPECT_EQ(info.streamBytes, (96000u * 3 + 17) * 6);
        // Whole seconds: the 17 samples over are dropped.
        EXPECT_EQ(info.totalSeconds, 3u);
        EXPECT_TRUE(info.hasSignature());
        // The position counts from the FLAC marker, so it is applied to the encoder's bytes and
        // not to `bytes`, where a tag may stand in front.
        EXPECT_TRUE(std::equal(info.md5.begin(), info.md5.end(),
                               flac.bytes.begin() + test::kStreamInfoMd5At));
    }
}

TEST(FlacHeaderReader, UnknownTotalGivesNoTimeAndNoSize) {
    test::FlacLayout layout;
    // Leaves the total and the signature unwritten. A total of 0 means unknown and not empty, so
    // the file passes and its size and time are 0.
    layout.seekable = false;
    FlacInfo info;
    const FlacCheck check = checkBytes(test::encodeFlac(layout).bytes, info);
    EXPECT_FALSE(check.error);
    EXPECT_FALSE(info.totalKnown());
    EXPECT_EQ(info.streamBytes, 0u);
    EXPECT_EQ(info.totalSeconds, 0u);
    EXPECT_FALSE(info.hasSignature());
}

struct Refusal {
    const char* name;
    Bytes bytes;
    // Compared as a whole, so a missing, additional or reordered message fails the case.
    Messages messages;
};

// A file can break several rules at once, and the reader goes on after the first to collect a
// message for each: channels, then bits, then rate. Files the encoder made stand beside bare
// headers, which also give values such as 25 bits or 192001 Hz, one above each limit.
TEST(FlacHeaderReader, RefusalsWithTheirMessagesInOrder) {
    const std::string tooManyBits32 =
        "This FLAC file holds 32-bit samples: the board takes samples of at most 24 bits.";
    const test::FlacFile mono = test::encodeFlac({1, 48000, 24, 8000, 4096, true});
    const test::FlacFile at384k = test::encodeFlac({2, 384000, 24, 8000, 4096, true});
    const test::FlacFile bits32 = test::encodeFlac({2, 48000, 32, 8000, 4096, true});
    const Refusal cases[] = {
        {"mono, encoded", mono.bytes, {kMsgNotStereo}},
        {"six channels", test::flacHeaderOnly(6, 48000, 24, 1000), {kMsgNotStereo}},
        {"32-bit, encoded", bits32.bytes, {tooManyBits32}},
        {"25-bit",
         test::flacHeaderOnly(2, 48000, 25, 1000),
         {"This FLAC file holds 25-bit samples: the board takes samples of at most 24 bits."}},
        {"384 kHz, encoded", at384k.bytes, {kMsgRateError}},
        {"192001 Hz", test::flacHeaderOnly(2, 192001, 24, 1000), {kMsgRateError}},
        {"all three, in the reader's order",
         test::flacHeaderOnly(1, 384000, 32, 1000),
         {kMsgNotStereo, tooManyBits32, kMsgRateError}},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        FlacInfo info;
        const FlacCheck check = checkBytes(c.bytes, info);
        EXPECT_TRUE(check.error);
        // Refused but readable: `damaged` is kept for a STREAMINFO block that cannot be read, as
        // in DamagedStreamInfoNamesTheFile.
        EXPECT_FALSE(check.damaged);
        EXPECT_EQ(check.messages, c.messages);
    }
    // What passes at the edges.
    for (const Bytes& edge :
         {test::flacHeaderOnly(2, 192000, 24, 1000), test::flacHeaderOnly(2, 8000, 16, 1000),
          test::flacHeaderOnly(2, 44100, 4, 1000)}) {
        // 192000 Hz and 24 bits are the highest values accepted; 8000 Hz and 4-bit samples pass as
        // well.
        FlacInfo info;
        EXPECT_FALSE(checkBytes(edge, info).error);
    }
}

TEST(FlacHeaderReader, DamagedStreamInfoNamesTheFile) {
    const std::string damaged =
        "x.flac is a damaged FLAC file: its stream information (STREAMINFO) cannot be read.";
    const Bytes good = test::encodeFlac({}).bytes;
    // A rate of 0 counts as damage and gives that one message, not the rate error that 384 kHz
    // gets.
    Bytes zeroRate = test::flacHeaderOnly(2, 0, 24, 1000);
    Bytes shortBlock = good;
    // The marker (4), the block header (4) and 12 of the block's 34 bytes.
    shortBlock.resize(20);
    Bytes notStreamInfo = good;
    notStreamInfo[4] = 0x04;  // a VORBIS_COMMENT block where STREAMINFO must be
    Bytes badLength = good;
    // Byte 7 is the low byte of the block's length, which is 34 in a good file.
    badLength[7] = 0x10;  // STREAMINFO of 16 bytes
    Bytes garbage = {'f', 'L', 'a', 'C'};
    // Keeps the marker and fills up to 200 bytes, so the first block header reads as type 127,
    // which FLAC does not allow.
    garbage.resize(200, 0xFF);
    const std::pair<const char*, Bytes> cases[] = {
        {"the marker alone", {'f', 'L', 'a', 'C'}},
        {"cut inside the block", shortBlock},
        {"rate 0", zeroRate},
        {"another block first", notStreamInfo},
        {"block of the wrong length", badLength},
        {"bytes of 0xFF", garbage},
    };
    // Every case keeps the four marker bytes whole, so detectFormat still answers Flac and the
    // failure is the header reader's own.
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        FlacInfo info;
        const FlacCheck check = checkBytes(bytes, info);
        EXPECT_TRUE(check.error);
        EXPECT_TRUE(check.damaged);
        EXPECT_EQ(check.messages, Messages{damaged});
    }
}

TEST(FlacHeaderReader, ReadErrorGivesTheFileLayersCause) {
    test::TempDir dir;
    const std::string path = dir.write("x.flac", test::encodeFlac({}).bytes);
    FaultyAudioFile file;
    file.failReadsAt = 4 + 20;  // the four bytes detectFormat reads, then inside STREAMINFO
    file.readErrorCause = kCauseHardIO;
    uint32_t cause = 0;
    ASSERT_TRUE(file.open(path, cause));
    // Has to come first: the four bytes it reads are counted in failReadsAt, and without them the
    // error would strike at another place.
    ASSERT_EQ(detectFormat(file).format, AudioFormat::Flac);
    FlacInfo info;
    const FlacCheck check = FlacHeaderReader::read(file, 0, "x.flac", info);
    EXPECT_TRUE(check.error);
    // The disk failed, not the file, so the message gives the cause code and does not call the
    // file damaged.
    EXPECT_FALSE(check.damaged);
    EXPECT_EQ(check.messages, Messages{"Can't read file x.flac, error = 10"});
}

}  // namespace
}  // namespace morvane
