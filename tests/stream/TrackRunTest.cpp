// Tracks of an album as a run reads them: parts of files and silence, read
// on from one track to the next, and moves into a track landing on its
// frame, whichever part and file that is in.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/WaveFixture.h"
#include "stream/RunSource.h"
#include "stream/StreamTiming.h"
#include "wave/LocalAudioFile.h"
#include "wave/WaveHeaderReader.h"

namespace morvane::test {
namespace {

constexpr uint64_t kA = 3000, kB = 2000;  // frames of the two files

// The data chunk's bytes of a test file from frame `first`, `count` frames.
std::vector<uint8_t> frames(uint64_t first, uint64_t count) {
    std::vector<uint8_t> out;
    for (uint64_t i = first * kBytesPerFrame; i < (first + count) * kBytesPerFrame; ++i) {
        out.push_back(sampleByte(i));
    }
    return out;
}

std::vector<uint8_t> zeros(uint64_t count) {
    return std::vector<uint8_t>(count * kBytesPerFrame, 0);
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<uint8_t> readAll(StreamSource& source) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(4099);  // not a whole number of frames
    int64_t got = 0;
    while ((got = source.read(buffer.data(), buffer.size())) > 0) {
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    }
    EXPECT_EQ(got, 0);
    return out;
}

class TrackRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const auto& [name, count] : {std::pair{"a.wav", kA}, std::pair{"b.wav", kB}}) {
            WaveLayout layout;
            layout.sampleRate = 48000;
            layout.dataBytes = count * kBytesPerFrame;
            paths.push_back(dir.writeWave(name, layout));
            LocalAudioFile probe;
            uint32_t cause = 0;
            EXPECT_TRUE(probe.open(paths.back(), cause));
            WaveInfo wave;
            WaveHeaderReader::read(probe, wave);
            waves.push_back(wave);
        }
    }

    RunPart range(size_t file, uint64_t first, uint64_t count) const {
        RunPart p;
        p.path = paths[file];
        p.wave = waves[file];
        p.firstFrame = first;
        p.frames = count;
        return p;
    }
    static RunPart silence(uint64_t count) {
        RunPart p;
        p.silence = true;
        p.frames = count;
        return p;
    }
    RunFile track(size_t file, std::vector<RunPart> parts) const {
        RunFile f(paths[file], waves[file]);
        f.parts = std::move(parts);
        return f;
    }

    // Three tracks: a PREGAP before track 1, track 2 from a into b (gaps
    // prepended), a POSTGAP after track 3.
    std::shared_ptr<RunSource> album() {
        std::vector<RunFile> run = {
            track(0, {silence(100), range(0, 0, 1000)}),
            track(0, {range(0, 1000, kA - 1000), range(1, 0, 500)}),
            track(1, {range(1, 500, kB - 500), silence(50)}),
        };
        file = std::make_shared<LocalAudioFile>();
        uint32_t cause = 0;
        EXPECT_TRUE(file->open(paths[0], cause));
        EXPECT_TRUE(file->seek(waves[0].dataOffset));
        const TurnCheck check = [](AudioFile& f, const std::string& path) {
            FileAtTurn turn;
            uint32_t why = 0;
            turn.plays = f.open(path, why) && WaveHeaderReader::read(f, turn.wave).messages.empty();
            return turn;
        };
        return std::make_shared<RunSource>(file, std::move(run), check, SignatureCheck::Decoder);
    }

    TempDir dir;
    std::vector<std::string> paths;
    std::vector<WaveInfo> waves;
    std::shared_ptr<LocalAudioFile> file;
};

TEST_F(TrackRunTest, AnAlbumIsItsSilenceAndItsFilesFramesInOrderEachTrackMarkedWithItsLength) {
    const std::shared_ptr<RunSource> source = album();
    EXPECT_EQ(source->expectedBytes(), (100 + kA + kB + 50) * kBytesPerFrame);
    EXPECT_EQ(readAll(*source), zeros(100) + frames(0, kA) + frames(0, kB) + zeros(50));
    std::deque<StreamMark> marks;
    source->moveMarksTo(marks);
    std::vector<std::pair<uint64_t, uint64_t>> starts;  // where, and the length shown
    for (const StreamMark& m : marks) {
        ASSERT_EQ(m.kind, StreamMark::Kind::Starts) << m.messages.front();
        starts.emplace_back(m.at / kBytesPerFrame, m.wave.dataSize / kBytesPerFrame);
    }
    const std::vector<std::pair<uint64_t, uint64_t>> want = {
        {0, 1100}, {1100, kA - 1000 + 500}, {100 + kA + 500, kB - 500 + 50}};
    EXPECT_EQ(starts, want);
}

// A move goes to a frame of the track, in whichever of its parts that is:
// its silence, a part in another file, or the start of a track after.
TEST_F(TrackRunTest, AMoveLandsOnTheTracksFrameInWhicheverPartAndFileItIs) {
    const std::shared_ptr<RunSource> source = album();
    std::vector<uint8_t> some(6000);
    ASSERT_GT(source->read(some.data(), some.size()), 0);
    struct Move {
        size_t track;
        uint64_t frame;
        std::vector<uint8_t> then;
    } moves[] = {
        {1, kA - 1000 + 10, frames(10, kB - 10) + zeros(50)},  // into b, the second part
        {0, 50, zeros(50) + frames(0, kA) + frames(0, kB) + zeros(50)},
        {2, 0, frames(500, kB - 500) + zeros(50)},
        {1, 0, frames(1000, kA - 1000) + frames(0, kB) + zeros(50)},  // back into a
        {2, kB - 500 + 10, zeros(40)},                                // into the POSTGAP
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.track * 100000 + m.frame);
        ASSERT_TRUE(source->moveToByte(m.track, m.frame * kBytesPerFrame, 0));
        EXPECT_EQ(readAll(*source), m.then);
    }
}

}  // namespace
}  // namespace morvane::test
