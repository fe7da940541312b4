/*
 * Checks how layOutAlbum turns a read cue sheet and the facts of its audio files into tracks made
 * of parts, each a run of frames from one file or a stretch of silence. Apart from the refusal
 * test, the tests go through layOut, which reads the sheet's text and lays it out in one step. The
 * facts stand in the order of the FILE lines, since a part names its file by index. expectParts
 * then compares one track in detail, while expectWholeFiles walks the album from file to file.
 * Sheets count 75 cue frames a second; tracks count audio frames at the file's rate.
 */
#include "wave/CueAlbum.h"

#include <gtest/gtest.h>

#include "texts/CueTexts.h"
#include "wave/CueSheetReader.h"

namespace morvane::test {
namespace {

CueFileFacts playable(const std::string& name, uint32_t rate, uint64_t frames) {
    return {true, rate, frames, name};
}

// The checks are EXPECT because the ASSERT macros need a function that returns void. A refusal is
// reported here but the test runs on, so callers assert the number of tracks before they index
// into the result.
std::vector<AlbumTrack> layOut(const std::string& text, const std::vector<CueFileFacts>& files) {
    const CueRead read = readCueSheet(text);
    EXPECT_TRUE(read.sheet) << read.refusal.line << ": " << read.refusal.message;
    std::vector<AlbumTrack> tracks;
    CueRefusal refusal;
    if (read.sheet) {
        EXPECT_TRUE(layOutAlbum(*read.sheet, files, tracks, refusal)) << refusal.message;
    }
    return tracks;
}

TrackPart frames(size_t file, uint64_t first, uint64_t count) {
    return {false, file, first, count};
}
// The zeros for file and first frame only fill the struct: expectParts compares neither for a
// silent part.
TrackPart silence(uint64_t count) {
    return {true, 0, 0, count};
}

void expectParts(const AlbumTrack& track, const std::vector<TrackPart>& parts) {
    // Ends the helper before the loop can index past the shorter list. It returns from the helper
    // alone, so the calling test goes on.
    ASSERT_EQ(track.parts.size(), parts.size()) << "track " << track.number;
    for (size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE("track " + std::to_string(track.number) + " part " + std::to_string(i));
        EXPECT_EQ(track.parts[i].silence, parts[i].silence);
        if (!parts[i].silence) {
            EXPECT_EQ(track.parts[i].file, parts[i].file);
            EXPECT_EQ(track.parts[i].firstFrame, parts[i].firstFrame);
        }
        EXPECT_EQ(track.parts[i].frames, parts[i].frames);
    }
}

// Played from its start, the album gives every frame of every file once,
// in order.
void expectWholeFiles(const std::vector<AlbumTrack>& tracks,
                      const std::vector<CueFileFacts>& files) {
    // The file being walked and the next frame due from it. For 100 s of file 0 followed by 2 s
    // and 88 s of file 1, the position runs to 100 s, drops to 0 at the change of file and ends at
    // 90 s.
    size_t file = 0;
    uint64_t at = 0;
    for (const AlbumTrack& t : tracks) {
        for (const TrackPart& p : t.parts) {
            // Silence comes from no file, so it neither moves the position nor counts as a change
            // of file.
            if (p.silence) {
                continue;
            }
            if (p.file != file) {
                EXPECT_EQ(at, files[file].frames) << "file " << file << " cut short";
                file = p.file;
                at = 0;
            }
            EXPECT_EQ(p.firstFrame, at);
            at += p.frames;
        }
    }
    // The loop checks a file's length only when another file follows, so the last one is checked
    // here. The list must not be empty, as back() needs an element.
    EXPECT_EQ(file + 1, files.size());
    EXPECT_EQ(at, files.back().frames);
}

TEST(CueAlbumTest, APregapInTheFilePlaysAtTheEndOfTheTrackBefore) {
    const std::vector<CueFileFacts> files = {playable("album.wav", 44100, 588 * 30000 + 17)};
    // At 44100 a cue frame is 588 samples. 02:02:00 is 122 * 75 = 9150 cue frames and 04:00:40 is
    // 240 * 75 + 40 = 18040. Track 1 runs to 9150, past track 2's INDEX 00 at 9000, and the INDEX
    // 02 in track 3 does not split it.
    const std::vector<AlbumTrack> tracks = layOut(
        "FILE album.wav WAVE\n"
        "TRACK 01 AUDIO\nTITLE One\nINDEX 01 00:00:00\n"
        "TRACK 02 AUDIO\nINDEX 00 02:00:00\nINDEX 01 02:02:00\n"
        "TRACK 03 AUDIO\nINDEX 01 04:00:40\nINDEX 02 05:00:00\n",
        files);
    ASSERT_EQ(tracks.size(), 3u);
    expectParts(tracks[0], {frames(0, 0, uint64_t{588} * 9150)});
    expectParts(tracks[1], {frames(0, uint64_t{588} * 9150, uint64_t{588} * (18040 - 9150))});
    // The last track runs to the file's very end, off the cue-frame grid.
    expectParts(tracks[2], {frames(0, uint64_t{588} * 18040, 588 * (30000 - 18040) + 17)});
    EXPECT_EQ(tracks[0].title, "One");
    // A track starts at its INDEX 01; the INDEX 00 two seconds earlier does not move the start.
    EXPECT_EQ(tracks[1].startFrame, 588u * 9150);
    expectWholeFiles(tracks, files);
}

TEST(CueAlbumTest, ACueFrameIsWholeSamplesAtEveryRate) {
    struct Case {
        uint32_t rate;
        uint64_t samplesPerCueFrame;
    };
    // Each pair is the rate divided by 75, which leaves no remainder: 44100 / 75 = 588 and 192000
    // / 75 = 2560. So no position needs rounding.
    const Case cases[] = {{44100, 588},  {48000, 640},   {88200, 1176},
                          {96000, 1280}, {176400, 2352}, {192000, 2560}};
    const uint64_t at = (62 * 75) + 37;  // 01:02:37
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const std::vector<CueFileFacts> files = {playable("a.flac", c.rate, c.rate * 600ull)};
        const std::vector<AlbumTrack> tracks = layOut(
            "FILE a.flac WAVE\nTRACK 1 AUDIO\nINDEX 01 00:00:00\nTRACK 2 AUDIO\nINDEX 01 "
            "01:02:37\n",
            files);
        ASSERT_EQ(tracks.size(), 2u);
        // At 44100 this is 4687 * 588 = 2755956. Track 1 starts at 0, so its length is the same
        // number as track 2's start.
        EXPECT_EQ(tracks[1].startFrame, at * c.samplesPerCueFrame);
        EXPECT_EQ(tracks[0].frames(), at * c.samplesPerCueFrame);
        expectWholeFiles(tracks, files);
    }
}

TEST(CueAlbumTest, SeveralFilesAreOneAlbumInEachRippersLayout) {
    const uint64_t second = 48000;
    const std::vector<CueFileFacts> files = {playable("1.wav", 48000, 100 * second),
                                             playable("2.wav", 48000, 90 * second),
                                             playable("3.wav", 48000, 80 * second)};
    // EAC's: track 2's pregap at the end of file 1, before the FILE line.
    const std::vector<AlbumTrack> appended = layOut(
        "FILE 1.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
        "TRACK 02 AUDIO\nINDEX 00 01:38:00\n"
        "FILE 2.wav WAVE\nINDEX 01 00:00:00\n"
        "TRACK 03 AUDIO\nINDEX 00 01:29:00\n"
        "FILE 3.wav WAVE\nINDEX 01 00:00:00\n",
        files);
    ASSERT_EQ(appended.size(), 3u);
    expectParts(appended[0], {frames(0, 0, 100 * second)});
    // Track 3's INDEX 00 lies at 89 s of this 90 s file, so its last second still belongs to track
    // 2.
    expectParts(appended[1], {frames(1, 0, 90 * second)});
    // The file is the one that holds INDEX 01, not the one where the pregap began.
    EXPECT_EQ(appended[2].file, 2u);
    expectWholeFiles(appended, files);
    // The gaps at the start of the next file: track 2 begins 2 s into 2.wav.
    const std::vector<AlbumTrack> prepended = layOut(
        "FILE 1.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
        "FILE 2.wav WAVE\nTRACK 02 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:02:00\n"
        "FILE 3.wav WAVE\nTRACK 03 AUDIO\nINDEX 01 00:00:00\n",
        files);
    ASSERT_EQ(prepended.size(), 3u);
    // Track 1 crosses into the second file for the 2 s before track 2's INDEX 01, so one track can
    // need parts from two files. That leaves 90 - 2 = 88 s for track 2.
    expectParts(prepended[0], {frames(0, 0, 100 * second), frames(1, 0, 2 * second)});
    expectParts(prepended[1], {frames(1, 2 * second, 88 * second)});
    EXPECT_EQ(prepended[1].startFrame, 2 * second);
    EXPECT_EQ(prepended[1].file, 1u);
    expectWholeFiles(prepended, files);
}

TEST(CueAlbumTest, PregapAndPostgapAreSilenceWhereACdPlaysThem) {
    const std::vector<CueFileFacts> files = {playable("a.wav", 96000, uint64_t{96000} * 20)};
    const std::vector<AlbumTrack> tracks = layOut(
        "FILE a.wav WAVE\n"
        "TRACK 01 AUDIO\nPREGAP 00:02:00\nINDEX 01 00:00:00\nPOSTGAP 00:01:00\n"
        "TRACK 02 AUDIO\nPREGAP 00:00:01\nINDEX 01 00:10:00\nPOSTGAP 00:00:30\n",
        files);
    // Track 1 ends in a single silent part that joins its own postgap of one second, 96000 frames,
    // with track 2's pregap of one cue frame, 96000 / 75 = 1280. Neighbouring silences are
    // expected merged, not as two parts.
    ASSERT_EQ(tracks.size(), 2u);
    // Track 1's pregap has no track before it: it opens track 1.
    expectParts(tracks[0], {silence(uint64_t{2} * 96000), frames(0, 0, uint64_t{10} * 96000),
                            silence(96000 + 1280)});
    expectParts(tracks[1], {frames(0, uint64_t{10} * 96000, uint64_t{10} * 96000),
                            silence(uint64_t{30} * 1280)});
    expectWholeFiles(tracks, files);
}

TEST(CueAlbumTest, AudioBeforeTrackOneIsAHiddenTrackOfItsOwn) {
    const std::vector<CueFileFacts> files = {playable("a.wav", 44100, uint64_t{44100} * 300)};
    const std::vector<AlbumTrack> tracks = layOut(
        "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 00 00:00:00\nINDEX 01 01:10:00\n"
        "TRACK 02 AUDIO\nINDEX 01 03:00:00\n",
        files);
    // Two TRACK lines give three tracks: the 70 s before the first INDEX 01 become track 0, which
    // shifts the others up by one place in the list. A track's place is therefore not its number.
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[0].number, 0u);
    expectParts(tracks[0], {frames(0, 0, uint64_t{70} * 44100)});
    EXPECT_EQ(tracks[1].number, 1u);
    EXPECT_EQ(tracks[1].startFrame, 70u * 44100);
    expectWholeFiles(tracks, files);
}

// A FILE with no TRACK of its own holds more of the track before it.
TEST(CueAlbumTest, AFileWithoutTracksGoesOnWithTheTrackBefore) {
    const std::vector<CueFileFacts> files = {playable("1a.wav", 48000, 48000),
                                             playable("1b.wav", 48000, 24000),
                                             playable("2.wav", 48000, 48000)};
    const std::vector<AlbumTrack> tracks = layOut(
        "FILE 1a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE 1b.wav WAVE\n"
        "FILE 2.wav WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n",
        files);
    // The second FILE line adds a part to track 1 instead of a track, so the list has fewer
    // entries than there are files.
    ASSERT_EQ(tracks.size(), 2u);
    expectParts(tracks[0], {frames(0, 0, 48000), frames(1, 0, 24000)});
    expectWholeFiles(tracks, files);
}

TEST(CueAlbumTest, PositionsPast4GiBAreExact) {
    // 24-bit stereo at 192k passes 4 GiB after 62 minutes.
    const uint64_t rate = 192000;
    const std::vector<CueFileFacts> files = {playable("image.flac", 192000, rate * 60 * 80)};
    const std::vector<AlbumTrack> tracks = layOut(
        "FILE image.flac WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
        "TRACK 02 AUDIO\nINDEX 01 70:00:01\n",
        files);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[1].startFrame, rate * 60 * 70 + 2560);
    // Guards the test's own premise: at 6 bytes a frame the start, 806402560, lies at byte
    // 4838415360, beyond the 4294967296 that 32 bits can count.
    EXPECT_GT(tracks[1].startFrame * 6, uint64_t(1) << 32);
    EXPECT_EQ(tracks[1].frames(), rate * 60 * 10 - 2560);
}

TEST(CueAlbumTest, AnIndexPastItsFilesEndIsRefused) {
    // Reading succeeds because the sheet alone does not tell how long a file is; only the layout,
    // given the facts, can refuse. 00:09:01 is 676 cue frames of 640 samples, so it lies 640
    // frames past the end of b.wav.
    const CueRead read = readCueSheet(
        "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
        "FILE b.wav WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\nTRACK 03 AUDIO\n"
        "INDEX 01 00:09:01\n");
    ASSERT_TRUE(read.sheet);
    std::vector<AlbumTrack> tracks;
    CueRefusal refusal;
    EXPECT_FALSE(layOutAlbum(*read.sheet,
                             {playable("a.wav", 48000, uint64_t{48000} * 5),
                              playable("b.wav", 48000, uint64_t{48000} * 9)},
                             tracks, refusal));
    // The line is that of the offending INDEX, the eighth of the sheet, not of its TRACK or FILE.
    EXPECT_EQ(refusal.line, 8u);
    EXPECT_EQ(refusal.message, cueIndexPastEndText("INDEX 01", "00:09:01", "b.wav", "00:09:00"));
    // At the very end it is a track of no frames, as a sheet may give it.
    const CueRead atEnd = readCueSheet(
        "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:05:00\n");
    ASSERT_TRUE(atEnd.sheet);
    EXPECT_TRUE(layOutAlbum(*atEnd.sheet, {playable("a.wav", 48000, uint64_t{48000} * 5)}, tracks,
                            refusal));
}

TEST(CueAlbumTest, AFileThatCannotPlayTakesOnlyItsOwnTracks) {
    const std::vector<CueFileFacts> files = {playable("1.wav", 48000, uint64_t{48000} * 5),
                                             CueFileFacts{false, 0, 0, "2.mp3"},
                                             playable("3.wav", 48000, uint64_t{48000} * 5)};
    const std::vector<AlbumTrack> tracks = layOut(
        "FILE 1.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
        "FILE 2.mp3 MP3\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n"
        "FILE 3.wav WAVE\nTRACK 03 AUDIO\nINDEX 01 00:00:00\n",
        files);
    // The layout succeeds and track 2 keeps its place, marked as not playable. Track 3 must still
    // point at file 2, so the file that cannot play is not dropped from the numbering.
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_TRUE(tracks[0].playable);
    EXPECT_FALSE(tracks[1].playable);
    EXPECT_TRUE(tracks[2].playable);
    expectParts(tracks[2], {frames(2, 0, uint64_t{48000} * 5)});
}

}  // namespace
}  // namespace morvane::test
