#include <gtest/gtest.h>

#include <memory>

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fixtures/LittleEndian.h"
#include "fixtures/WaveFixture.h"
#include "wave/LocalAudioFile.h"
#include "wave/WaveHeaderReader.h"

namespace morvane {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::string_literals;
using test::put16;
using test::put32;

// ---- A small builder for RIFF files with exactly the chunks a case needs ----

struct Chunk {
    std::string id;
    Bytes body;
    // Size written in the header when it differs from the body's length (a
    // chunk that claims to reach past the end of the file).
    std::optional<uint32_t> declared;
};

// The fields of a "fmt " chunk, 24-bit stereo PCM at 48000 Hz unless told.
struct Fmt {
    uint16_t tag_ = 1;
    uint16_t channels_ = 2;
    uint32_t rate_ = 48000;
    uint16_t bits_ = 24;
    uint32_t size_ = 16;  // 18 and 40 carry the extension fields
    // The extensible form's extension: size, valid bits, sub-format code (1
    // PCM, 3 IEEE float). Without one the extension bytes are garbage.
    std::optional<std::array<uint16_t, 3>> extension_;

    Fmt& tag(uint16_t v) { return tag_ = v, *this; }
    // Format tag 0xFFFE with the extension in a chunk of 40 bytes.
    Fmt& extensible(uint16_t subFormat, uint16_t validBits, uint16_t extensionSize = 22) {
        extension_ = {extensionSize, validBits, subFormat};
        return tag(0xFFFE).size(40);
    }
    Fmt& channels(uint16_t v) { return channels_ = v, *this; }
    Fmt& rate(uint32_t v) { return rate_ = v, *this; }
    Fmt& bits(uint16_t v) { return bits_ = v, *this; }
    Fmt& size(uint32_t v) { return size_ = v, *this; }
};

Chunk fmt(const Fmt& f = Fmt()) {
    Chunk c{"fmt ", {}, std::nullopt};
    put16(c.body, f.tag_);
    put16(c.body, f.channels_);
    put32(c.body, f.rate_);
    put32(c.body, f.rate_ * f.channels_ * f.bits_ / 8);
    put16(c.body, uint32_t(f.channels_ * f.bits_ / 8));
    put16(c.body, f.bits_);
    if (f.extension_) {
        const auto [size, validBits, subFormat] = *f.extension_;
        put16(c.body, size);
        put16(c.body, validBits);
        put32(c.body, 3);  // channel mask
        put32(c.body, subFormat);
        for (uint8_t b : {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}) {
            c.body.push_back(b);
        }
    }
    // Extension bytes that are neither zero nor a chunk name, so a reader that
    // does not skip them all finds garbage.
    c.body.resize(f.size_, 0xA5);
    return c;
}

Chunk other(const char* id, uint32_t size) {
    return {id, Bytes(size, 'x'), std::nullopt};
}

// A "data" chunk declaring `size` bytes; `written` of them are really in the
// file (the reader never reads sample bytes).
Chunk data(uint32_t size, uint32_t written = 0) {
    Bytes body(written);
    for (uint32_t i = 0; i < written; ++i) {
        body[i] = test::sampleByte(i);
    }
    return {"data", body, size};
}

Chunk declared(Chunk c, uint32_t size) {
    c.declared = size;
    return c;
}

Bytes riff(const std::vector<Chunk>& chunks, const char* form = "WAVE") {
    Bytes out = {'R', 'I', 'F', 'F'};
    put32(out, 0);
    out.insert(out.end(), form, form + 4);
    for (const Chunk& c : chunks) {
        out.insert(out.end(), c.id.begin(), c.id.end());
        put32(out, c.declared ? *c.declared : uint32_t(c.body.size()));
        out.insert(out.end(), c.body.begin(), c.body.end());
        if (!c.declared && (c.body.size() & 1)) {
            out.push_back(0xEE);  // the pad byte
        }
    }
    return out;
}

Bytes raw(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// ---- The real file with a read budget ----

// Passes every call to the real file, but after a few hundred reads reports
// the end of the data: a walk that goes round in circles then shows as a
// wrong result at once instead of a test that never ends.
class BudgetedFile final : public AudioFile {
  public:
    explicit BudgetedFile(AudioFile& file) : file_(file) {}
    bool open(const std::string& path, uint32_t& cause) override { return file_.open(path, cause); }
    bool isOpen() const override { return file_.isOpen(); }
    int64_t read(void* buffer, size_t n) override {
        return ++reads_ > kBudget ? 0 : file_.read(buffer, n);
    }
    bool seek(uint64_t offset) override { return file_.seek(offset); }
    int64_t size() override { return file_.size(); }
    uint32_t lastError() const override { return file_.lastError(); }
    void close() override { file_.close(); }
    std::unique_ptr<AudioFile> another() const override { return file_.another(); }

    static constexpr int kBudget = 200;
    int reads() const { return reads_; }

  private:
    AudioFile& file_;
    int reads_ = 0;
};

// ---- The table ----

// What the record holds before the file: fields a file lacks keep these, and a
// play time recomputed from them differs from `totalSeconds` here.
// 600000 / (20 * 50000 / 4) = 2.4.
constexpr WaveInfo kPrior{1234, 600000, 50000, 20, 7};
constexpr WaveInfo kZero{};

const std::vector<std::string> kNone;

struct Case {
    const char* name;
    Bytes file;
    std::vector<std::string> messages;
    bool error;
    bool passedRiff;
    WaveInfo expected;
    WaveInfo prior = kPrior;
    std::optional<ExtensiblePcm> extensible = std::nullopt;
};

std::ostream& operator<<(std::ostream& os, const Case& c) {
    return os << c.name;
}

Case good(const char* name, Bytes file, WaveInfo expected, WaveInfo prior = kPrior) {
    return {name, std::move(file), kNone, false, true, expected, prior};
}

Case bad(const char* name, Bytes file, std::vector<std::string> messages, WaveInfo expected,
         bool passedRiff = true, WaveInfo prior = kPrior) {
    return {name, std::move(file), std::move(messages), true, passedRiff, expected, prior};
}

// A refused file noted as extensible PCM with these fields.
Case extensiblePcm(Case c, ExtensiblePcm pcm) {
    c.extensible = pcm;
    return c;
}

constexpr uint32_t kTwoSeconds48k = 2 * 48000 * 6;

std::vector<Case> cases() {
    const uint32_t s2 = kTwoSeconds48k;
    return {
        // Play time and the plain layout: 12 + 8 + 16 + 8 = 44.
        good("TwoSecondsAt48k", riff({fmt(), data(s2, s2)}), {44, s2, 48000, 24, 2}),
        good("OneByteShortOfTwoSeconds", riff({fmt(), data(s2 - 1, s2 - 1)}),
             {44, s2 - 1, 48000, 24, 1}),
        good("EmptyDataChunk", riff({fmt(), data(0)}), {44, 0, 48000, 24, 0}),
        // Double precision, not a quarter of the rate rounded down: 661499 /
        // 66150 is just short of 10, where 24 * 2756 would give just over.
        good("JustShortOfTenSecondsAt11025", riff({fmt(Fmt().rate(11025)), data(661499)}),
             {44, 661499, 11025, 24, 9}),
        good("LargestDataChunkAt44k", riff({fmt(Fmt().rate(44100)), data(0xFFFFFFFF)}),
             {44, 0xFFFFFFFF, 44100, 24, 16231}),

        // The chunk walk.
        good("ListBetweenFmtAndData", riff({fmt(), other("LIST", 26), data(600)}),
             {12 + 8 + 16 + 8 + 26 + 8, 600, 48000, 24, 0}),
        good("OddListIsFollowedByAPadByte", riff({fmt(), other("LIST", 25), data(600)}),
             {12 + 8 + 16 + 8 + 25 + 1 + 8, 600, 48000, 24, 0}),
        good("OddChunkBeforeFmt", riff({other("bext", 3), fmt(), data(288000)}),
             {12 + 8 + 3 + 1 + 8 + 16 + 8, 288000, 48000, 24, 1}),
        good("Fmt18IsSkippedInFull", riff({fmt(Fmt().size(18)), data(600)}),
             {12 + 8 + 18 + 8, 600, 48000, 24, 0}),
        good("Fmt40IsSkippedInFull", riff({fmt(Fmt().size(40)), other("LIST", 4), data(600)}),
             {12 + 8 + 40 + 8 + 4 + 8, 600, 48000, 24, 0}),
        good("OddFmtIsFollowedByAPadByte", riff({fmt(Fmt().size(17)), data(600)}),
             {12 + 8 + 17 + 1 + 8, 600, 48000, 24, 0}),
        good("DataChunkReachingPastTheEnd", riff({fmt(), data(s2 * 3, 10)}),
             {44, uint64_t{s2} * 3, 48000, 24, 6}),

        // Rates: only the upper bound is checked here.
        good("Rate192000Passes", riff({fmt(Fmt().rate(192000)), data(1152000)}),
             {44, 1152000, 192000, 24, 1}),
        bad("Rate192001IsRejected", riff({fmt(Fmt().rate(192001)), data(1152006)}), {kMsgRateError},
            {44, 1152006, 192001, 24, 1}),
        good("Rate32000PassesSilently", riff({fmt(Fmt().rate(32000)), data(576000)}),
             {44, 576000, 32000, 24, 3}),

        // Format checks: each adds its own message, in order, and none stops the walk.
        bad("Mono16BitGivesStereoThen24Bit", riff({fmt(Fmt().channels(1).bits(16)), data(192000)}),
            {kMsgNotStereo, kMsgNot24Bit}, {44, 192000, 48000, 16, 1}),
        bad("ExtensibleIsNotPcm", riff({fmt(Fmt().tag(0xFFFE).size(40)), data(600)}), {kMsgNotPcm},
            {12 + 8 + 40 + 8, 600, 48000, 24, 0}),
        // Extensible files are refused all the same; only PCM ones are noted,
        // from an extension that lies inside the chunk.
        extensiblePcm(bad("ExtensibleStereo24BitPcm",
                          riff({fmt(Fmt().extensible(1, 24)), other("fact", 4), data(s2)}),
                          {kMsgNotPcm}, {12 + 8 + 40 + 8 + 4 + 8, s2, 48000, 24, 2}),
                      {2, 24, 24, 48000}),
        extensiblePcm(
            bad("ExtensibleMono16BitPcm",
                riff({fmt(Fmt().extensible(1, 16).channels(1).bits(16).rate(44100)), data(600)}),
                {kMsgNotPcm, kMsgNotStereo, kMsgNot24Bit}, {12 + 8 + 40 + 8, 600, 44100, 16, 0}),
            {1, 16, 16, 44100}),
        extensiblePcm(bad("Extensible20BitsIn24", riff({fmt(Fmt().extensible(1, 20)), data(600)}),
                          {kMsgNotPcm}, {12 + 8 + 40 + 8, 600, 48000, 24, 0}),
                      {2, 24, 20, 48000}),
        bad("ExtensibleFloatIsNotNoted",
            riff({fmt(Fmt().extensible(3, 32).bits(32)), other("fact", 4), data(600)}),
            {kMsgNotPcm, kMsgNot24Bit}, {12 + 8 + 40 + 8 + 4 + 8, 600, 48000, 32, 0}),
        bad("ExtensionSizeTooSmallIsNotNoted", riff({fmt(Fmt().extensible(1, 24, 20)), data(600)}),
            {kMsgNotPcm}, {12 + 8 + 40 + 8, 600, 48000, 24, 0}),
        // An 18-byte chunk whose extension size claims 22: the bytes after the
        // chunk would make a PCM sub-format (its next header's size field is
        // 0x10000, then the rest of the GUID) but are not part of it.
        bad("ExtensionPastTheChunkIsNotRead",
            riff({fmt(Fmt().tag(0xFFFE).size(18)),
                  declared(Chunk{"JUNK",
                                 {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00,
                                  0x38, 0x9B, 0x71},
                                 {}},
                           0x10000)}),
            {kMsgNotPcm}, {12 + 8 + 18 + 8 + 0x10000, 600000, 48000, 24, 2}),
        bad("Stereo16Bit", riff({fmt(Fmt().bits(16)), data(192000)}), {kMsgNot24Bit},
            {44, 192000, 48000, 16, 1}),
        bad("EveryCheckFails",
            riff({fmt(Fmt().tag(3).channels(6).rate(384000).bits(32)), other("LIST", 5), data(600)},
                 "AVI "),
            {kMsgNotWave, kMsgNotPcm, kMsgNotStereo, kMsgNot24Bit, kMsgRateError},
            {12 + 8 + 16 + 8 + 5 + 1 + 8, 600, 384000, 32, 0}),
        bad("EveryFmtChunkIsChecked",
            riff({fmt(Fmt().channels(1)), fmt(Fmt().bits(8).rate(44100)), data(441000)}),
            {kMsgNotStereo, kMsgNot24Bit}, {12 + 24 + 24 + 8, 441000, 44100, 8, 5}),

        // Too short for a header.
        bad("EmptyFile", {}, {kMsgNotAudio}, {0, 600000, 50000, 20, 7}, false),
        bad("ThreeBytes", raw("RIF"), {kMsgNotAudio}, {0, 600000, 50000, 20, 7}, false),
        bad("NotRiff", raw("RIFX....WAVEfmt "), {kMsgNotAudio}, {0, 600000, 50000, 20, 7}, false),
        bad("RiffAlone", raw("RIFF"), {kMsgNotWave}, {12, 600000, 50000, 20, 2}),
        bad("RiffAndSevenBytes", raw("RIFF\x10\0\0\0WAV"s), {kMsgNotWave},
            {12, 600000, 50000, 20, 2}),
        good("RiffWaveWithNoChunks", raw("RIFF\x04\0\0\0WAVE"s), {12, 600000, 50000, 20, 2}),

        // Missing chunks: their fields keep the previous file's values.
        good("NoDataChunk", riff({fmt(Fmt().rate(44100))}), {36, 600000, 44100, 24, 2}),
        good("NoFmtChunk", riff({data(1000000)}), {20, 1000000, 50000, 20, 4}),
        good("DataBeforeFmtEndsTheWalk", riff({data(8, 8), fmt(Fmt().rate(96000))}),
             {20, 8, 50000, 20, 0}),
        good("NoFmtChunkOnAFreshRecordGivesZeroTime", riff({data(1000000)}), {20, 1000000, 0, 0, 0},
             kZero),
        good("ShortChunkHeaderEndsTheWalk",
             [] {
                 Bytes b = riff({fmt()});
                 b.insert(b.end(), {'d', 'a', 't', 'a', 1, 0, 0});
                 return b;
             }(),
             {36, 600000, 48000, 24, 2}),
        // A "fmt " header at the very end: nothing to read (error, no message of
        // its own), and the missing fields read as zero.
        bad("FmtWithNoContents", riff({declared(Chunk{"fmt ", {}, {}}, 16)}),
            {kMsgNotPcm, kMsgNotStereo, kMsgNot24Bit}, {36, 600000, 0, 0, 0}),
        bad("FmtCutShort", riff({declared(Chunk{"fmt ", {1, 0, 2, 0, 0x44, 0xAC}, {}}, 16)}),
            {kMsgNot24Bit}, {36, 600000, 0xAC44, 0, 0}),
        // A quotient too large for 32 bits gives no play time.
        bad("PlayTimeBeyond32Bits", riff({fmt(Fmt().rate(1).bits(1)), data(0xFFFFFFFF)}),
            {kMsgNot24Bit}, {44, 0xFFFFFFFF, 1, 1, 0}),

        // A size that would carry the 32-bit offset past 2^32 - 1 ends the walk
        // where it stands. 44 + 0xFFFFFFF8 wraps to 36, this very chunk.
        good("ChunkSizeWrappingTheOffset",
             riff({fmt(), declared(other("JUNK", 0), 0xFFFFFFF8), data(600)}),
             {44, 600000, 48000, 24, 2}),
        good("OddChunkWhosePadByteWouldWrap",
             riff({fmt(), declared(other("JUNK", 0), 0xFFFFFFFF - 44), data(600)}),
             {44, 600000, 48000, 24, 2}),
        good("ChunkEndingJustBelowTheLimit",
             riff({fmt(), declared(other("JUNK", 0), 0xFFFFFFFE - 44), data(600)}),
             {0xFFFFFFFE, 600000, 48000, 24, 2}),
        // The fmt checks still run on what was read; then the walk ends.
        bad("FmtSizeWrappingTheOffset",
            riff({declared(fmt(Fmt().channels(1)), 0xFFFFFFF4), data(600)}), {kMsgNotStereo},
            {20, 600000, 48000, 24, 2}),
    };
}

class WaveHeaderReaderTable : public testing::TestWithParam<Case> {
  protected:
    static test::TempDir& dir() {
        static test::TempDir d;
        return d;
    }
};

TEST_P(WaveHeaderReaderTable, ChecksAndRecord) {
    const Case& c = GetParam();
    const std::string path = dir().write(std::string(c.name) + ".wav", c.file);

    LocalAudioFile local;
    uint32_t cause = 99;
    ASSERT_TRUE(local.open(path, cause)) << cause;
    // The reader is handed the file wherever it stands.
    local.seek(c.file.size() / 2);
    BudgetedFile file(local);

    WaveInfo info = c.prior;
    const WaveCheck check = WaveHeaderReader::read(file, info);

    EXPECT_EQ(check.messages, c.messages);
    EXPECT_EQ(check.error, c.error);
    EXPECT_EQ(check.passedRiff, c.passedRiff);
    EXPECT_EQ(info.dataOffset, c.expected.dataOffset);
    EXPECT_EQ(info.dataSize, c.expected.dataSize);
    EXPECT_EQ(info.sampleRate, c.expected.sampleRate);
    EXPECT_EQ(info.bitsPerSample, c.expected.bitsPerSample);
    EXPECT_EQ(info.totalSeconds, c.expected.totalSeconds);
    EXPECT_EQ(check.extensiblePcm.has_value(), c.extensible.has_value());
    if (check.extensiblePcm && c.extensible) {
        EXPECT_EQ(check.extensiblePcm->channels, c.extensible->channels);
        EXPECT_EQ(check.extensiblePcm->bitsPerSample, c.extensible->bitsPerSample);
        EXPECT_EQ(check.extensiblePcm->validBits, c.extensible->validBits);
        EXPECT_EQ(check.extensiblePcm->sampleRate, c.extensible->sampleRate);
    }
    EXPECT_LT(file.reads(), 20) << "the walk went round in circles";
}

INSTANTIATE_TEST_SUITE_P(Files, WaveHeaderReaderTable, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& i) { return i.param.name; });

TEST(WaveHeaderReader, RecordCarriesOverFromFileToFile) {
    test::TempDir dir;
    const std::string first = dir.write("first.wav", riff({fmt(Fmt().rate(96000)), data(1152000)}));
    const std::string second = dir.write("second.wav", riff({other("LIST", 4), data(576000)}));
    const std::string third = dir.write("third.wav", raw("RIF"));

    LocalAudioFile file;
    uint32_t cause = 0;
    WaveInfo info;

    ASSERT_TRUE(file.open(first, cause));
    EXPECT_TRUE(WaveHeaderReader::read(file, info).messages.empty());
    EXPECT_EQ(info.totalSeconds, 2u);

    // No "fmt ": the rate and width of the first file give the play time.
    ASSERT_TRUE(file.open(second, cause));
    EXPECT_TRUE(WaveHeaderReader::read(file, info).messages.empty());
    EXPECT_EQ(info.dataOffset, 12u + 8 + 4 + 8);
    EXPECT_EQ(info.sampleRate, 96000u);
    EXPECT_EQ(info.totalSeconds, 1u);

    // No "RIFF": the play time stays, the offset starts over.
    ASSERT_TRUE(file.open(third, cause));
    EXPECT_EQ(WaveHeaderReader::read(file, info).messages, std::vector<std::string>{kMsgNotAudio});
    EXPECT_EQ(info.dataOffset, 0u);
    EXPECT_EQ(info.dataSize, 576000u);
    EXPECT_EQ(info.totalSeconds, 1u);
}

// RF64's "ds64" chunk: the RIFF size, the data size and the sample count,
// 64 bits each, and a table of no other sizes; `size` cuts it short.
Chunk ds64(uint64_t dataSize, uint32_t size = 28) {
    Chunk c{"ds64", {}, std::nullopt};
    for (uint64_t v : {dataSize + 100, dataSize, dataSize / 6}) {
        put32(c.body, uint32_t(v));
        put32(c.body, uint32_t(v >> 32));
    }
    put32(c.body, 0);
    c.body.resize(size);
    return c;
}

Bytes rf64(const std::vector<Chunk>& chunks, const char* id = "RF64") {
    Bytes out = riff(chunks);
    std::copy(id, id + 4, out.begin());
    return out;
}

TEST(WaveHeaderReader, Rf64TakesItsSizesFromTheDs64Chunk) {
    const uint64_t fiveGiB = uint64_t(5) << 30;
    struct Case {
        const char* name;
        Bytes bytes;
        uint64_t dataSize;
        bool rf64;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"RF64 over 4 GiB",
         rf64({ds64(fiveGiB), fmt(), declared(data(0), 0xFFFFFFFF)}),
         fiveGiB,
         true,
         {}},
        {"BW64, its ADM form",
         rf64({ds64(fiveGiB), fmt(), declared(data(0), 0xFFFFFFFF)}, "BW64"),
         fiveGiB,
         true,
         {}},
        {"ds64 after the format",
         rf64({fmt(), other("JUNK", 3), ds64(7 << 20), data(0xFFFFFFFF)}),
         7 << 20,
         true,
         {}},
        {"a small data chunk's own size",
         rf64({ds64(fiveGiB), fmt(), data(6000, 6000)}),
         6000,
         true,
         {}},
        {"no ds64: the size as it is", rf64({fmt(), data(0xFFFFFFFF)}), 0xFFFFFFFF, true, {}},
        {"a ds64 too short for its sizes",
         rf64({ds64(fiveGiB, 12), fmt(), data(0xFFFFFFFF)}),
         0xFFFFFFFF,
         true,
         {}},
        {"RIFF does not read ds64",
         riff({ds64(fiveGiB), fmt(), data(0xFFFFFFFF)}),
         0xFFFFFFFF,
         false,
         {}},
        {"the WAVE checks and texts",
         rf64({ds64(fiveGiB), fmt(Fmt().channels(1).bits(16)), data(0xFFFFFFFF)}),
         fiveGiB,
         true,
         {kMsgNotStereo, kMsgNot24Bit}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        LocalAudioFile file;
        uint32_t cause = 0;
        ASSERT_TRUE(file.open(dir.write("image.wav", c.bytes), cause));
        WaveInfo info;
        const WaveCheck check = WaveHeaderReader::read(file, info);
        EXPECT_EQ(check.messages, c.messages);
        EXPECT_EQ(check.rf64, c.rf64);
        EXPECT_TRUE(check.sawData);
        EXPECT_EQ(info.dataSize, c.dataSize);
        if (c.messages.empty()) {
            EXPECT_EQ(info.totalSeconds, uint32_t(c.dataSize / (uint64_t{6} * 48000)));
        }
    }
    // RF64 from the header on: not "WAVE" after it is said as for RIFF.
    test::TempDir dir;
    LocalAudioFile file;
    uint32_t cause = 0;
    Bytes notWave = rf64({ds64(100), fmt(), data(0xFFFFFFFF)});
    std::copy_n("AVI ", 4, notWave.begin() + 8);
    ASSERT_TRUE(file.open(dir.write("x.wav", notWave), cause));
    WaveInfo info;
    EXPECT_EQ(WaveHeaderReader::read(file, info).messages, std::vector<std::string>{kMsgNotWave});
}

}  // namespace
}  // namespace morvane
