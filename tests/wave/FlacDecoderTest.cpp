// The bytes the board gets of a FLAC file, and how the file played: decoded
// by libFLAC from files its encoder made of known samples.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "doubles/FaultyAudioFile.h"
#include "fixtures/FlacFixture.h"
#include "fixtures/WaveFixture.h"
#include "tests/wave/FlacDecoding.h"
#include "texts/Texts.h"
#include "wave/FlacDamageReport.h"
#include "wave/FlacDecoder.h"

namespace morvane {
namespace {

using Bytes = std::vector<uint8_t>;
using Verdict = FlacOutcome::Verdict;

// One sample of both channels as the board takes it, 2 channels of 3 bytes. It has nothing to do
// with a FLAC frame, which holds a whole block of such samples.
constexpr size_t kFrameBytes = 6;

struct Depth {
    const char* name;
    // In order: channels, rate, bits, samples per channel, block size, and whether the encoder may
    // go back to fill in the total and the signature.
    test::FlacLayout layout;
};

TEST(FlacDecoder, GivesTheSamplesShiftedTo24BitsAndPlaysBitExact) {
    // No length is a multiple of its block size, so each file ends in a short FLAC frame: 96123
    // samples are 23 blocks of 4096 and 1915 more.
    const Depth depths[] = {
        {"24-bit 96 kHz", {2, 96000, 24, 96000 + 123, 4096, true}},
        {"16-bit 44.1 kHz", {2, 44100, 16, 44100 + 7, 4608, true}},
        {"20-bit 48 kHz", {2, 48000, 20, 30000, 1152, true}},
        {"8-bit 8 kHz", {2, 8000, 8, 5000, 576, true}},
    };
    test::TempDir dir;
    for (const Depth& d : depths) {
        SCOPED_TRACE(d.name);
        const test::FlacFile flac = test::encodeFlac(d.layout);
        ASSERT_FALSE(flac.bytes.empty());
        // Reads of every size the read-ahead might make, down to one byte.
        for (const size_t chunk : {size_t(1) << 20, size_t(4099), size_t(1)}) {
            SCOPED_TRACE(chunk);
            // 4099 is 683 whole 6-byte samples and one byte, so reads of 4099 or 1 stop inside a
            // sample. The decoder has to keep the rest for the next read, or the bytes would
            // shift.
            const test::Decoded got = test::decodePath(dir.write("a.flac", flac.bytes), chunk);
            ASSERT_EQ(got.opened, FlacDecoder::Opened::Ok);
            EXPECT_FALSE(got.readError);
            // The size told at open has to be the size delivered.
            EXPECT_EQ(got.bytes.size(), got.info.streamBytes);
            EXPECT_TRUE(got.bytes == test::boardBytes(flac.samples, d.layout.bitsPerSample));
            EXPECT_EQ(got.outcome.verdict, Verdict::BitExact);
            EXPECT_TRUE(got.outcome.playedToEnd);
            EXPECT_EQ(got.outcome.damagedFrames, 0u);
        }
    }
}

TEST(FlacDecoder, TwentyFourBitSamplesGoOutAsTheirWaveBytes) {
    // The extremes of 24 bits, and the bytes of their WAVE form written out.
    std::vector<int32_t> samples = {0, -1, 0x7FFFFF, -0x800000, 0x123456, -0x123456};
    // Fills up to 4000 values, 2000 per channel; the layout's length is therefore half the
    // vector's size.
    samples.resize(size_t(2) * 2000, 0x010203);
    test::FlacLayout layout{2, 96000, 24, samples.size() / 2, 4096, true};
    const test::FlacFile flac = test::encodeFlac(layout, samples);
    test::TempDir dir;
    const test::Decoded got = test::decodePath(dir.write("a.flac", flac.bytes));
    // std::equal below runs over the 18 bytes of `first` and does not look at the length of the
    // decoded bytes, so too short a result has to stop here.
    ASSERT_GE(got.bytes.size(), 18u);
    const Bytes first = {0, 0, 0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F,
                         0, 0, 0x80, 0x56, 0x34, 0x12, 0xAA, 0xCB, 0xED};
    EXPECT_TRUE(std::equal(first.begin(), first.end(), got.bytes.begin()));
    EXPECT_EQ(got.outcome.verdict, Verdict::BitExact);
}

TEST(FlacDecoder, WithoutSignatureOrTotalPlaysEverythingUnverifiable) {
    // An encoder that cannot seek back leaves the total and the MD5 signature in STREAMINFO at
    // zero, which means unknown. Every sample still plays, but there is nothing to compare them
    // with, hence Unverifiable and not BitExact.
    test::FlacLayout layout{2, 44100, 16, 20000, 4096, false};
    const test::FlacFile flac = test::encodeFlac(layout);
    test::TempDir dir;
    const test::Decoded got = test::decodePath(dir.write("a.flac", flac.bytes));
    EXPECT_FALSE(got.info.totalKnown());
    EXPECT_TRUE(got.bytes == test::boardBytes(flac.samples, 16));
    EXPECT_EQ(got.outcome.verdict, Verdict::Unverifiable);
    EXPECT_TRUE(got.outcome.playedToEnd);
}

TEST(FlacDecoder, ChangedSignatureIsDamaged) {
    test::FlacFile flac = test::encodeFlac({});
    // STREAMINFO carries no checksum of its own, so one wrong bit in the signature does not hinder
    // opening or decoding. It shows only once the MD5 of all decoded samples is known, at the end.
    flac.bytes[test::kStreamInfoMd5At + 5] ^= 0x01;
    test::TempDir dir;
    const test::Decoded got = test::decodePath(dir.write("a.flac", flac.bytes));
    // The audio itself is whole.
    EXPECT_TRUE(got.bytes == test::boardBytes(flac.samples, 24));
    // A mismatch alone is enough for Damaged, with no frame lost.
    EXPECT_EQ(got.outcome.verdict, Verdict::Damaged);
    EXPECT_TRUE(got.outcome.md5Mismatch);
    EXPECT_EQ(got.outcome.damagedFrames, 0u);
    // Zero damaged frames choose the sentence about the signature in place of the one that counts
    // frames.
    EXPECT_EQ(flacDamageText("a.flac", 0, 0),
              "a.flac is damaged: its decoded audio does not match the file's MD5 signature.");
}

// With the signature left to the caller, the decoder makes no claim of it
// either way, right or wrong; damage it still tells.
TEST(FlacDecoder, ASignatureLeftToTheCallerIsNeitherMatchedNorMismatched) {
    const test::FlacFile flac = test::encodeFlac({});
    ASSERT_GT(flac.frameStarts.size(), 3u);
    Bytes wrongSignature = flac.bytes;
    wrongSignature[test::kStreamInfoMd5At + 5] ^= 0x01;
    Bytes damagedFrame = flac.bytes;
    damagedFrame[flac.frameStarts[2] + 40] ^= 0x5A;
    const struct {
        const char* name;
        const Bytes& bytes;
        Verdict verdict;
        uint64_t damagedFrames;
    } cases[] = {
        {"its own signature", flac.bytes, Verdict::Undamaged, 0},
        {"a wrong signature", wrongSignature, Verdict::Undamaged, 0},
        {"a damaged frame", damagedFrame, Verdict::Damaged, 1},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::Decoded got =
            test::decodePath(dir.write("a.flac", c.bytes), 65536, SignatureCheck::Caller);
        EXPECT_EQ(got.outcome.verdict, c.verdict);
        EXPECT_FALSE(got.outcome.md5Mismatch);
        EXPECT_EQ(got.outcome.damagedFrames, c.damagedFrames);
        EXPECT_TRUE(got.outcome.playedToEnd);
    }
}

// The board bytes of `expected` with the samples from `from` (per channel)
// for `count` made silent.
Bytes silenced(Bytes expected, uint64_t from, uint64_t count) {
    // Sample positions become byte positions by the factor 6: silencing 4096 samples from 20480
    // clears bytes 122880 to 147455.
    std::fill(expected.begin() + ptrdiff_t(from * kFrameBytes),
              expected.begin() + ptrdiff_t((from + count) * kFrameBytes), 0);
    return expected;
}

TEST(FlacDecoder, DamagedFramePlaysAsSilenceOfItsLength) {
    const uint32_t block = 4096;
    const uint64_t samples = 10 * block + 1000;  // ten whole frames and a short last one
    struct Case {
        const char* name;
        size_t frame;      // the frame whose bytes are flipped
        size_t intoFrame;  // where, from its start
    };
    const Case cases[] = {
        {"a frame in the middle", 5, 40},
        {"the first frame", 0, 40},
        {"the last frame", 10, 20},
        {"a frame's header", 3, 2},
    };
    test::TempDir dir;
    // Without a total the decoder finds its way by the frames' numbers alone.
    for (const bool seekable : {true, false}) {
        const test::FlacFile flac = test::encodeFlac({2, 48000, 24, samples, block, seekable});
        ASSERT_EQ(flac.frameStarts.size(), 11u);
        const Bytes expected = test::boardBytes(flac.samples, 24);
        for (const Case& c : cases) {
            if (!seekable && c.frame == 10) {
                continue;  // a last frame lost is no gap: only a total would tell
            }
            SCOPED_TRACE(std::string(c.name) + (seekable ? "" : ", no total"));
            Bytes bytes = flac.bytes;
            for (size_t i = 0; i < 4; ++i) {
                bytes[flac.frameStarts[c.frame] + c.intoFrame + i] ^= 0x5A;
            }
            const test::Decoded got = test::decodePath(dir.write("d.flac", bytes));
            const uint64_t length = c.frame == 10 ? 1000 : block;
            ASSERT_EQ(got.bytes.size(), expected.size());
            const Bytes want = silenced(expected, c.frame * block, length);
            const auto diff = std::mismatch(got.bytes.begin(), got.bytes.end(), want.begin());
            EXPECT_TRUE(diff.first == got.bytes.end())
                << "from sample " << (diff.first - got.bytes.begin()) / ptrdiff_t(kFrameBytes);
            EXPECT_EQ(got.outcome.verdict, Verdict::Damaged);
            EXPECT_EQ(got.outcome.damagedFrames, 1u);
            EXPECT_EQ(got.outcome.damagedSamples, length);
            EXPECT_EQ(got.outcome.sampleRate, 48000u);
            EXPECT_EQ(
                flacDamageText("d.flac", got.outcome.damagedFrames, got.outcome.damagedMillis()),
                c.frame == 10 ? "d.flac is damaged: 1 frame (21 ms in all) could not be decoded."
                              : "d.flac is damaged: 1 frame (85 ms in all) could not be decoded.");
        }
    }
}

TEST(FlacDecoder, RunOfDamagedFramesIsSilenceOfAllOfThem) {
    // More than libFLAC fills by itself (50 frames): a run of 60 frames is
    // lost in the middle of the file.
    const uint32_t block = 192;
    const uint64_t samples = uint64_t(100) * block;
    const test::FlacFile flac = test::encodeFlac({2, 44100, 16, samples, block, true});
    ASSERT_EQ(flac.frameStarts.size(), 100u);
    Bytes bytes = flac.bytes;
    for (size_t f = 20; f < 80; ++f) {
        bytes[flac.frameStarts[f] + 1] ^= 0xFF;  // the sync code
        bytes[flac.frameStarts[f] + 8] ^= 0xFF;
    }
    test::TempDir dir;
    const test::Decoded got = test::decodePath(dir.write("d.flac", bytes));
    const Bytes expected = test::boardBytes(flac.samples, 16);
    ASSERT_EQ(got.bytes.size(), expected.size());
    EXPECT_TRUE(got.bytes == silenced(expected, uint64_t(20) * block, uint64_t(60) * block));
    EXPECT_EQ(got.outcome.damagedFrames, 60u);
    EXPECT_EQ(got.outcome.damagedSamples, 60u * block);
    // 11520 samples at 44100 Hz.
    EXPECT_EQ(flacDamageText("d.flac", got.outcome.damagedFrames, got.outcome.damagedMillis()),
              "d.flac is damaged: 60 frames (0.3 s in all) could not be decoded.");
}

TEST(FlacDecoder, FileCutShortEndsWhereItsFramesEnd) {
    const uint32_t block = 4096;
    const test::FlacFile flac = test::encodeFlac({2, 48000, 24, uint64_t(10) * block, block, true});
    Bytes bytes = flac.bytes;
    // The cut falls 10 bytes into the seventh frame, which therefore cannot be decoded.
    bytes.resize(flac.frameStarts[6] + 10);  // six whole frames and a piece
    test::TempDir dir;
    const test::Decoded got = test::decodePath(dir.write("c.flac", bytes));
    const Bytes expected = test::boardBytes(flac.samples, 24);
    // Unlike a gap in the middle, the missing end is not filled with silence: the output stops
    // after 6 * 4096 samples.
    ASSERT_EQ(got.bytes.size(), size_t(6) * block * kFrameBytes);
    EXPECT_TRUE(std::equal(got.bytes.begin(), got.bytes.end(), expected.begin()));
    EXPECT_EQ(got.outcome.verdict, Verdict::Damaged);
    // The loss is still counted, from the total in STREAMINFO: 40960 - 24576 = 16384 samples,
    // which at 4096 a block makes the 4 frames below.
    EXPECT_EQ(got.outcome.damagedSamples, 4u * block);
    EXPECT_EQ(got.outcome.damagedFrames, 4u);
}

TEST(FlacDecoder, ReadErrorEndsTheStreamWithTheCause) {
    const test::FlacFile flac = test::encodeFlac({2, 48000, 24, 48000, 4096, true});
    test::TempDir dir;
    const std::string path = dir.write("e.flac", flac.bytes);
    FaultyAudioFile file;
    // About halfway through the file. The 4 allows for the marker bytes that detectFormat reads
    // before the decoder starts.
    file.failReadsAt = 4 + flac.bytes.size() / 2;
    file.readErrorCause = kCauseHardIO;
    uint32_t cause = 0;
    ASSERT_TRUE(file.open(path, cause));
    const test::Decoded got = test::decodeAll(file);
    EXPECT_TRUE(got.readError);
    EXPECT_EQ(got.cause, uint32_t(kCauseHardIO));
    const Bytes expected = test::boardBytes(flac.samples, 24);
    // What was decoded before the error is still handed out, in whole samples and without silence
    // after it; the error comes only then.
    ASSERT_LT(got.bytes.size(), expected.size());
    EXPECT_EQ(got.bytes.size() % kFrameBytes, 0u);
    EXPECT_TRUE(std::equal(got.bytes.begin(), got.bytes.end(), expected.begin()));
    // A failed read says nothing about the file's content. The samples never reached their end, so
    // no signature was compared and the verdict is neither BitExact nor Damaged.
    EXPECT_EQ(got.outcome.verdict, Verdict::Unchecked);
    EXPECT_FALSE(got.outcome.playedToEnd);
}

TEST(FlacDecoder, SeekGoesOnFromTheSampleAndLeavesTheFileUnchecked) {
    const test::FlacFile flac = test::encodeFlac({2, 96000, 24, uint64_t(96000) * 2, 4096, true});
    const Bytes expected = test::boardBytes(flac.samples, 24);
    test::TempDir dir;
    LocalAudioFile file;
    uint32_t cause = 0;
    ASSERT_TRUE(file.open(dir.write("s.flac", flac.bytes), cause));
    FlacDecoder decoder(file, 0);
    ASSERT_EQ(decoder.open(), FlacDecoder::Opened::Ok);
    Bytes buffer(6000);
    ASSERT_EQ(decoder.read(buffer.data(), buffer.size()), 6000);
    EXPECT_EQ(decoder.samplePosition(), 1000u);  // what was given, not what is held
    // 6007 bytes given so far are 1001 whole samples and one byte. The position counts whole
    // samples, and the seek that follows has to drop the 5 bytes left of the split one, or the
    // output would start inside a sample.
    ASSERT_EQ(decoder.read(buffer.data(), 7), 7);
    EXPECT_EQ(decoder.samplePosition(), 1001u);
    // First forward into the inside of a block (100000 is 24 blocks of 4096 and 1696 samples),
    // then from the end back to near the start, then to ten samples before the end. Each round
    // reads to the end, so the later seeks also show that a finished stream can be taken up again.
    for (const uint64_t target : {uint64_t(100000), uint64_t(5), uint64_t(96000 * 2 - 10)}) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(decoder.seekToSample(target));
        Bytes rest;
        // An error (-1) ends this loop as the end (0) does; the size check after it tells them
        // apart.
        for (int64_t got; (got = decoder.read(buffer.data(), buffer.size())) > 0;) {
            rest.insert(rest.end(), buffer.begin(), buffer.begin() + got);
        }
        ASSERT_EQ(rest.size(), expected.size() - target * kFrameBytes);
        EXPECT_TRUE(std::equal(rest.begin(), rest.end(),
                               expected.begin() + ptrdiff_t(target * kFrameBytes)));
        EXPECT_EQ(decoder.samplePosition(), 96000u * 2);
    }
    // 288000 lies beyond the 192000 samples there are. The seek still succeeds, and the next read
    // reports the end instead of an error.
    ASSERT_TRUE(decoder.seekToSample(uint64_t(96000) * 3));  // past the end: at the end
    EXPECT_EQ(decoder.read(buffer.data(), buffer.size()), 0);
    // The MD5 signature covers all samples in order from the first. After a seek that sum cannot
    // be formed, so even a whole file ends Unchecked, and no mismatch may be claimed.
    const FlacOutcome outcome = decoder.finish();
    EXPECT_EQ(outcome.verdict, Verdict::Unchecked);
    EXPECT_FALSE(outcome.md5Mismatch);
}

// The bytes a decoder gives from where it stands to the end of the stream.
Bytes readRest(FlacDecoder& decoder) {
    Bytes rest;
    Bytes buffer(50000);
    for (int64_t got; (got = decoder.read(buffer.data(), buffer.size())) > 0;) {
        rest.insert(rest.end(), buffer.begin(), buffer.begin() + got);
    }
    return rest;
}

// "from sample N" where `got` first differs from `want`, or "" when the two
// are the same.
std::string firstDifferentSample(const Bytes& got, const Bytes& want) {
    const size_t n = std::min(got.size(), want.size());
    const auto diff = std::mismatch(got.begin(), got.begin() + ptrdiff_t(n), want.begin());
    if (diff.first != got.begin() + ptrdiff_t(n)) {
        return "from sample " + std::to_string((diff.first - got.begin()) / ptrdiff_t(kFrameBytes));
    }
    return got.size() == want.size()
               ? ""
               : "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
}

// A file whose STREAMINFO gives a quarter of the samples its frames hold,
// with the signature of all of them: the board gets the quarter, and the
// rest is told as not played, never as bit-exact.
TEST(FlacDecoder, SamplesPastTheStatedTotalAreToldAsNotPlayed) {
    const uint64_t frames = uint64_t(4) * 12000;
    const test::FlacFile flac = test::encodeFlac({2, 48000, 24, frames, 4096, true});
    Bytes bytes = flac.bytes;
    test::setStreamInfoTotal(bytes, frames / 4);
    test::TempDir dir;
    const test::Decoded got = test::decodePath(dir.write("short.flac", bytes));
    EXPECT_EQ(got.info.totalSamples, frames / 4);
    const Bytes expected = test::boardBytes(flac.samples, 24);
    EXPECT_EQ(firstDifferentSample(
                  got.bytes,
                  Bytes(expected.begin(), expected.begin() + ptrdiff_t(frames / 4 * kFrameBytes))),
              "");
    EXPECT_EQ(got.outcome.verdict, Verdict::Damaged);
    EXPECT_EQ(got.outcome.damagedFrames, 0u);
    EXPECT_EQ(got.outcome.samplesPastTotal, frames - frames / 4);
    EXPECT_EQ(flacDamageReport("short.flac", got.outcome),
              "short.flac is damaged: its frames hold 0.8 s of audio past the length its "
              "stream information (STREAMINFO) gives, and that audio was not played.");
}

// libFLAC gives a frame that fails its CRC as silence; a frame of digital
// silence after it is audio like any other, not more damage.
TEST(FlacDecoder, DigitalSilenceAfterDamageIsNotCountedAsDamage) {
    const uint32_t block = 1024;
    const test::FlacLayout layout{2, 44100, 16, uint64_t(30) * block, block, true};
    std::vector<int32_t> samples = test::flacTestSamples(layout);
    // Frames 9 to 19 are silent.
    std::fill(samples.begin() + std::ptrdiff_t{2} * 9 * block,
              samples.begin() + std::ptrdiff_t{2} * 20 * block, 0);
    const test::FlacFile flac = test::encodeFlac(layout, samples);
    ASSERT_EQ(flac.frameStarts.size(), 30u);
    const Bytes expected = test::boardBytes(samples, 16);
    struct Case {
        const char* name;
        size_t at;  // into frame 8
    };
    const Case cases[] = {{"a bad CRC", 60}, {"a lost sync", 1}};
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = flac.bytes;
        bytes[flac.frameStarts[8] + c.at] ^= 0x24;
        const test::Decoded got = test::decodePath(dir.write("d.flac", bytes));
        EXPECT_EQ(firstDifferentSample(got.bytes, silenced(expected, uint64_t{8} * block, block)),
                  "");
        EXPECT_EQ(got.outcome.verdict, Verdict::Damaged);
        EXPECT_EQ(got.outcome.damagedFrames, 1u);
        EXPECT_EQ(got.outcome.damagedSamples, block);
    }
}

// Intact files the board cannot take are still intact: the decoder checks
// their signature and counts no damage.
TEST(FlacDecoder, FilesNotForTheBoardAreDecodedAndVerified) {
    const Depth files[] = {
        {"mono", {1, 48000, 24, 30000, 4096, true}},
        {"6-channel", {6, 48000, 16, 30000, 4096, true}},
        {"32-bit", {2, 48000, 32, 30000, 4096, true}},
    };
    test::TempDir dir;
    for (const Depth& f : files) {
        SCOPED_TRACE(f.name);
        const test::FlacFile flac = test::encodeFlac(f.layout);
        ASSERT_FALSE(flac.bytes.empty());
        const test::Decoded got = test::decodePath(dir.write("other.flac", flac.bytes));
        EXPECT_EQ(got.outcome.verdict, Verdict::BitExact);
        EXPECT_EQ(got.outcome.damagedFrames, 0u);
        EXPECT_FALSE(got.outcome.md5Mismatch);
    }
}

// STREAMINFO's smallest block size need not be the frames' own: frames of
// one size decode as libFLAC decodes them.
TEST(FlacDecoder, FixedFramesDecodeWhateverStreamInfoSaysOfTheSmallestBlock) {
    const test::FlacFile flac = test::encodeFlac({2, 44100, 16, 44100 + 555, 4096, true});
    const Bytes expected = test::boardBytes(flac.samples, 16);
    test::TempDir dir;
    for (const uint32_t minBlock : {16u, 1152u, 4095u}) {
        SCOPED_TRACE(minBlock);
        Bytes bytes = flac.bytes;
        test::setStreamInfoMinBlockSize(bytes, minBlock);
        const std::string path = dir.write("m.flac", bytes);
        const test::Decoded got = test::decodePath(path);
        EXPECT_EQ(firstDifferentSample(got.bytes, expected), "");
        EXPECT_EQ(got.outcome.verdict, Verdict::BitExact);
        EXPECT_EQ(got.outcome.damagedFrames, 0u);

        // A seek once it plays lands on the sample asked.
        LocalAudioFile file;
        uint32_t cause = 0;
        ASSERT_TRUE(file.open(path, cause));
        FlacDecoder decoder(file, 0);
        ASSERT_EQ(decoder.open(), FlacDecoder::Opened::Ok);
        Bytes head(size_t{6} * 9000);
        ASSERT_EQ(decoder.read(head.data(), head.size()), int64_t(head.size()));
        const uint64_t target = 30000;
        decoder.seekToSample(target);
        EXPECT_EQ(firstDifferentSample(
                      readRest(decoder),
                      Bytes(expected.begin() + ptrdiff_t(target * kFrameBytes), expected.end())),
                  "");
    }
}

// A seek into a run of damaged frames: silence from the sample asked to the
// first good frame, then every good frame, and the position true all the
// way.
TEST(FlacDecoder, SeekIntoDamageLandsOnTheFirstGoodFrameAfterSilence) {
    const uint32_t block = 4096;
    const uint64_t samples = uint64_t(40) * block;
    const test::FlacFile flac = test::encodeFlac({2, 48000, 24, samples, block, true});
    ASSERT_EQ(flac.frameStarts.size(), 40u);
    Bytes bytes = flac.bytes;
    for (size_t f = 12; f < 20; ++f) {  // frames 12 to 19 fail their CRC
        bytes[(flac.frameStarts[f] + flac.frameStarts[f + 1]) / 2] ^= 0x81;
    }
    const Bytes expected = test::boardBytes(flac.samples, 24);
    test::TempDir dir;
    const std::string path = dir.write("s.flac", bytes);
    for (const uint64_t target : {uint64_t(15) * block + 1000, uint64_t(12) * block,
                                  uint64_t(19) * block + block - 1, uint64_t(11) * block + 7}) {
        SCOPED_TRACE(target);
        LocalAudioFile file;
        uint32_t cause = 0;
        ASSERT_TRUE(file.open(path, cause));
        FlacDecoder decoder(file, 0);
        ASSERT_EQ(decoder.open(), FlacDecoder::Opened::Ok);
        Bytes head(600);
        ASSERT_EQ(decoder.read(head.data(), head.size()), 600);
        EXPECT_TRUE(decoder.seekToSample(target));
        EXPECT_EQ(decoder.samplePosition(), target);
        Bytes first(kFrameBytes * 500);
        ASSERT_EQ(decoder.read(first.data(), first.size()), int64_t(first.size()));
        EXPECT_EQ(decoder.samplePosition(), target + 500);
        Bytes rest = readRest(decoder);
        rest.insert(rest.begin(), first.begin(), first.end());
        const Bytes whole = silenced(expected, uint64_t{12} * block, uint64_t{8} * block);
        EXPECT_EQ(firstDifferentSample(
                      rest, Bytes(whole.begin() + ptrdiff_t(target * kFrameBytes), whole.end())),
                  "");
        EXPECT_EQ(decoder.samplePosition(), samples);
        EXPECT_EQ(decoder.finish().verdict, Verdict::Damaged);
    }
}

}  // namespace
}  // namespace morvane
