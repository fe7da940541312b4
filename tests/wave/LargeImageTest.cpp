// An album image past 4 GiB, as RF64 holds it: the header, the album's
// layout and the file layer reach its far end in 64 bits. The file is sparse,
// so only the bytes written take room on disk.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fixtures/WaveFixture.h"
#include "wave/CueAlbum.h"
#include "wave/CueSheetReader.h"
#include "wave/LocalAudioFile.h"
#include "wave/WaveHeaderReader.h"

namespace morvane::test {
namespace {

TEST(LargeImageTest, ATrackPast4GiBStartsAtItsExactFrame) {
    constexpr uint64_t kRate = 192000;
    const uint64_t frames = kRate * 60 * 75;  // 75 minutes, 5.2 GB
    TempDir dir;
    WaveLayout layout;
    layout.rf64 = true;
    layout.sampleRate = uint32_t(kRate);
    layout.declaredDataSize = int64_t(frames * 6);
    const std::string path = dir.writeWave("image.wav", layout);
    const uint64_t dataOffset = std::filesystem::file_size(path);
    std::filesystem::resize_file(path, dataOffset + frames * 6);

    // Track 2 starts one cue frame after 70:00: 2560 frames at 192k.
    const uint64_t start = kRate * 60 * 70 + 2560;
    const std::vector<uint8_t> firstFrame = {1, 2, 3, 4, 5, 6};
    {
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(std::streamoff(dataOffset + start * 6));
        out.write(reinterpret_cast<const char*>(firstFrame.data()), 6);
        ASSERT_TRUE(out.good());
    }

    LocalAudioFile file;
    uint32_t cause = 0;
    ASSERT_TRUE(file.open(path, cause)) << cause;
    WaveInfo info;
    const WaveCheck check = WaveHeaderReader::read(file, info);
    EXPECT_TRUE(check.messages.empty());
    EXPECT_EQ(info.dataSize, frames * 6);
    EXPECT_EQ(info.dataOffset, dataOffset);
    EXPECT_EQ(info.totalSeconds, 75u * 60);

    const CueRead read = readCueSheet(
        "FILE image.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
        "TRACK 02 AUDIO\nINDEX 01 70:00:01\n");
    ASSERT_TRUE(read.sheet);
    std::vector<AlbumTrack> tracks;
    CueRefusal refusal;
    ASSERT_TRUE(
        layOutAlbum(*read.sheet, {{true, uint32_t(kRate), frames, "image.wav"}}, tracks, refusal));
    ASSERT_EQ(tracks.size(), 2u);
    ASSERT_EQ(tracks[1].parts.size(), 1u);
    const TrackPart& part = tracks[1].parts[0];
    EXPECT_EQ(part.firstFrame, start);
    EXPECT_EQ(part.frames, frames - start);

    ASSERT_TRUE(file.seek(info.dataOffset + part.firstFrame * 6));
    std::vector<uint8_t> got(6);
    ASSERT_EQ(file.read(got.data(), got.size()), 6);
    EXPECT_EQ(got, firstFrame);
    file.close();
}

}  // namespace
}  // namespace morvane::test
