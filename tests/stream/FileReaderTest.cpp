// Each format's reader, and a range of either, over real files: the board's
// frames they give, where a seek lands, what they expect to give, and the
// verdict a FLAC file keeps only when it was decoded from its start.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "doubles/FaultyAudioFile.h"
#include "fixtures/FlacFixture.h"
#include "fixtures/WaveFixture.h"
#include "stream/ChunkReader.h"
#include "stream/FlacReader.h"
#include "stream/FormatReaders.h"
#include "stream/RangeReader.h"
#include "stream/StreamTiming.h"
#include "tests/fixtures/StreamExpect.h"
#include "texts/Texts.h"
#include "wave/AudioFormat.h"
#include "wave/FileCause.h"
#include "wave/WaveHeaderReader.h"

namespace morvane::test {
namespace {

constexpr uint64_t kFrames = 50000;

// Reads `reader` to its end in reads of `step` bytes; what it gave.
std::vector<uint8_t> readAll(FileReader& reader, size_t step = 7777) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(step);
    int64_t got = 0;
    while ((got = reader.read(buffer.data(), buffer.size())) > 0) {
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    }
    EXPECT_EQ(got, 0);
    return out;
}

std::vector<uint8_t> from(const std::vector<uint8_t>& bytes, uint64_t frame,
                          uint64_t frames = UINT64_MAX) {
    const uint64_t at = std::min<uint64_t>(frame * kBytesPerFrame, bytes.size());
    const uint64_t end = frames == UINT64_MAX
                             ? bytes.size()
                             : std::min<uint64_t>(at + frames * kBytesPerFrame, bytes.size());
    return {bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(end)};
}

// A file of either format, open, with the board's frames it holds.
struct Format {
    const char* name;
    std::function<std::string(const TempDir&, std::vector<uint8_t>&)> write;
};

const Format kFormats[] = {
    {"WAVE with a LIST chunk",
     [](const TempDir& dir, std::vector<uint8_t>& frames) {
         WaveLayout layout;
         layout.dataBytes = kFrames * kBytesPerFrame;
         layout.listBytesBefore = 1002;
         layout.trailingBytes = 300;
         const std::vector<uint8_t> bytes = waveBytes(layout);
         const size_t dataAt = bytes.size() - (8 + layout.trailingBytes) - layout.dataBytes;
         const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(dataAt);
         frames.assign(first, first + static_cast<std::ptrdiff_t>(layout.dataBytes));
         return dir.write("file.wav", bytes);
     }},
    {"FLAC, 16-bit",
     [](const TempDir& dir, std::vector<uint8_t>& frames) {
         FlacLayout layout;
         layout.bitsPerSample = 16;
         layout.frames = kFrames;
         const FlacFile flac = encodeFlac(layout);
         frames = boardBytes(flac.samples, 16);
         return dir.write("file.flac", flac.bytes);
     }},
};

void PrintTo(const Format& format, std::ostream* os) {
    *os << format.name;
}

class FileReaderTest : public ::testing::TestWithParam<Format> {
  protected:
    // The reader Play would make of the file, as its check found it.
    std::unique_ptr<FileReader> open() {
        const std::string path = GetParam().write(dir, frames);
        uint32_t cause = 0;
        EXPECT_TRUE(file.open(path, cause));
        const DetectedFormat detected = detectFormat(file);
        WaveInfo wave;
        if (detected.format == AudioFormat::Flac) {
            wave.flac = true;
            wave.dataOffset = uint32_t(detected.flacOffset);
            wave.dataSize = frames.size();
        } else {
            WaveHeaderReader::read(file, wave);
        }
        this->path = path;
        std::unique_ptr<FileReader> reader = readerFor(file, path, wave, SignatureCheck::Decoder);
        EXPECT_TRUE(reader->seekToFrame(0));
        return reader;
    }

    TempDir dir;
    FaultyAudioFile file;
    std::string path;
    std::vector<uint8_t> frames;
};

TEST_P(FileReaderTest, GivesItsFramesAndLandsOnTheFrameOfASeek) {
    std::unique_ptr<FileReader> reader = open();
    EXPECT_EQ(firstDifference(readAll(*reader), frames), "");
    // Also once it has given its last frame.
    for (const uint64_t frame : {uint64_t(12345), uint64_t(3), kFrames - 1}) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(reader->seekToFrame(frame));
        EXPECT_EQ(firstDifference(readAll(*reader, 4096), from(frames, frame)), "");
    }
    ASSERT_TRUE(reader->seekToFrame(kFrames + 10));
    EXPECT_TRUE(readAll(*reader).empty());
    EXPECT_GE(reader->expectedBytes().value_or(0), frames.size());
}

TEST_P(FileReaderTest, ARangeIsItsFramesOfTheFileAndSeeksInsideThem) {
    const struct {
        const char* name;
        uint64_t first, count;
    } cases[] = {
        {"inside", 10007, 20011},
        {"from the start", 0, 4096},
        {"past the file's end", 40000, 20000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RangeReader range(open(), c.first, c.count);
        const std::vector<uint8_t> part = from(frames, c.first, c.count);
        EXPECT_EQ(firstDifference(readAll(range), part), "");
        // At most the range; a WAVE file's chunk after the data counts, as
        // for the whole.
        const uint64_t expected = range.expectedBytes().value_or(0);
        EXPECT_GE(expected, part.size());
        EXPECT_LE(expected, c.count * kBytesPerFrame);
        ASSERT_TRUE(range.seekToFrame(1000));
        EXPECT_EQ(firstDifference(readAll(range), from(part, 1000)), "");
        EXPECT_FALSE(range.verdict());
        file.close();
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, FileReaderTest, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<Format>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

// The verdict comes with the end of a file decoded from its start: a seek
// loses it, a seek back to the first frame decodes the file afresh.
TEST(FlacReader, KeepsItsVerdictOnlyWhenDecodedFromItsFirstFrame) {
    TempDir dir;
    FlacLayout layout;
    layout.frames = kFrames;
    const FlacFile flac = encodeFlac(layout);
    ASSERT_FALSE(flac.bytes.empty());
    const std::string path = dir.write("file.flac", flac.bytes);
    const std::vector<uint8_t> frames = boardBytes(flac.samples, 24);
    FaultyAudioFile file;
    uint32_t cause = 0;
    ASSERT_TRUE(file.open(path, cause));
    FlacReader reader(file, path, 0, frames.size());
    EXPECT_EQ(reader.expectedBytes(), std::optional<uint64_t>(frames.size()));

    std::vector<uint8_t> some(6000);
    ASSERT_EQ(reader.read(some.data(), some.size()), int64_t(some.size()));
    ASSERT_TRUE(reader.seekToFrame(20000));
    EXPECT_EQ(firstDifference(readAll(reader), from(frames, 20000)), "");
    EXPECT_FALSE(reader.verdict()) << "sought: its signature was not checked";

    ASSERT_TRUE(reader.seekToFrame(0));
    EXPECT_EQ(firstDifference(readAll(reader), frames), "");
    ASSERT_TRUE(reader.verdict());
    EXPECT_FALSE(reader.verdict()->damaged);
    EXPECT_EQ(reader.verdict()->sentence, formatMessage(kMsgFlacBitExact, path, 0));

    // Without a length in STREAMINFO there is none to expect.
    EXPECT_FALSE(FlacReader(file, path, 0, 0).expectedBytes());
}

TEST(ChunkReader, ExpectsWhatTheFileHoldsAndTellsASeekItCannotMake) {
    TempDir dir;
    WaveLayout layout;
    layout.dataBytes = 6000;
    layout.trailingBytes = 100;
    const std::string path = dir.writeWave("file.wav", layout);
    FaultyAudioFile file;
    uint32_t cause = 0;
    ASSERT_TRUE(file.open(path, cause));
    ChunkReader reader(file, 44, layout.dataBytes);
    // What the file holds from the data on, the chunk after it too: the
    // "File is too small." rule counts the file.
    EXPECT_EQ(reader.expectedBytes(), std::optional<uint64_t>(6000 + 8 + 100));
    EXPECT_EQ(ChunkReader::bytesFrom(-1, 44), std::nullopt);
    EXPECT_EQ(ChunkReader::bytesFrom(40, 44), std::optional<uint64_t>(0));

    file.close();
    file.failSeeksIn = path;
    file.failSeeksFrom = 44;
    ASSERT_TRUE(file.open(path, cause));
    EXPECT_FALSE(reader.seekToFrame(10));
    EXPECT_EQ(reader.error(), uint32_t(kCauseBadSeek));
    EXPECT_EQ(reader.read(nullptr, 100), 0);
}

}  // namespace
}  // namespace morvane::test
