/*
 * Checks what is read from a FLAC file's metadata: the text tags, a cue sheet held in a comment or
 * in a block of its own, and the front cover. Most tests encode a small image into a temporary
 * folder and read it back through the file layer, while the block's track rules are checked
 * directly on track tables. Positions from a comment's sheet count cue frames, 75 a second; those
 * from a block count samples.
 */
#include "wave/FlacTags.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "fixtures/FlacFixture.h"
#include "fixtures/WaveFixture.h"
#include "wave/AudioFormat.h"
#include "wave/LocalAudioFile.h"

namespace morvane::test {
namespace {

// A file that does not open is reported here as a test failure; an empty result can also come from
// readFlacTags itself, so callers assert on it before looking inside.
std::optional<FlacTags> tagsOfFile(const std::string& path) {
    LocalAudioFile file;
    uint32_t cause = 0;
    if (!file.open(path, cause)) {
        ADD_FAILURE() << "cannot open, cause " << cause;
        return std::nullopt;
    }
    const DetectedFormat format = detectFormat(file);
    EXPECT_EQ(format.format, AudioFormat::Flac);
    return readFlacTags(file, format.flacOffset);
}

// Two seconds of audio, 88200 frames. The file name is fixed, so read one image before making the
// next in the same folder.
std::string flacWith(const TempDir& dir, const std::vector<std::string>& comments) {
    FlacLayout layout;
    layout.sampleRate = 44100;
    layout.frames = uint64_t{44100} * 2;
    return dir.write("image.flac", encodeFlac(layout, flacTestSamples(layout), comments).bytes);
}

TEST(FlacTagsTest, TheFirstOfEachTagWhateverTheCaseOfItsName) {
    TempDir dir;
    // A reader that minded case would pass over "Artist" and wrongly give "Someone Else".
    const std::optional<FlacTags> tags =
        tagsOfFile(flacWith(dir, {"title=Étude", "Artist=Someone", "ALBUM=Studies", "TRACKNUMBER=3",
                                  "ARTIST=Someone Else", "ALBUMARTIST=X"}));
    ASSERT_TRUE(tags);
    EXPECT_EQ(tags->tags.title, "Étude");
    EXPECT_EQ(tags->tags.artist, "Someone");
    EXPECT_EQ(tags->tags.album, "Studies");
    EXPECT_EQ(tags->tags.trackNumber, "3");
    EXPECT_FALSE(tags->cueSheet);
    EXPECT_FALSE(tags->frontCover);
}

TEST(FlacTagsTest, ACueSheetCommentNamingOneFileIsTheFilesSheet) {
    TempDir dir;
    const std::string sheet =
        "TITLE \"Album\"\nFILE \"image.wav\" WAVE\nTRACK 01 AUDIO\nTITLE One\nINDEX 01 00:00:00\n"
        "TRACK 02 AUDIO\nTITLE Two\nINDEX 01 00:01:00\n";
    const std::optional<FlacTags> tags = tagsOfFile(flacWith(dir, {"CUESHEET=" + sheet}));
    ASSERT_TRUE(tags && tags->cueSheet);
    EXPECT_FALSE(tags->cueSheet->positionsInSamples);
    ASSERT_EQ(tags->cueSheet->tracks.size(), 2u);
    EXPECT_EQ(tags->cueSheet->tracks[1].title, "Two");
    // 00:01:00 is one second, so 75 cue frames.
    EXPECT_EQ(tags->cueSheet->tracks[1].index(1)->position, 75u);
    EXPECT_FALSE(tags->cueCommentRefusal);

    // Several files cannot be one file's tracks; a broken sheet says why.
    const std::optional<FlacTags> two =
        tagsOfFile(flacWith(dir, {"CUESHEET=FILE a.wav WAVE\nTRACK 1 AUDIO\nINDEX 01 00:00:00\n"
                                  "FILE b.wav WAVE\nTRACK 2 AUDIO\nINDEX 01 00:00:00\n"}));
    ASSERT_TRUE(two);
    EXPECT_FALSE(two->cueSheet);
    EXPECT_TRUE(two->cueCommentRefusal);
    const std::optional<FlacTags> broken =
        tagsOfFile(flacWith(dir, {"CUESHEET=FILE a.wav WAVE\nTRACK 1 AUDIO\n"}));
    ASSERT_TRUE(broken && broken->cueCommentRefusal);
    // The track has no INDEX, and the refusal points at its TRACK line, the second of the sheet.
    EXPECT_EQ(broken->cueCommentRefusal->line, 2u);
}

TEST(FlacTagsTest, ACueSheetBlocksTracksAreCheckedAsASheetsAre) {
    using Indexes = std::vector<std::pair<uint32_t, uint64_t>>;
    // The lead-out closes the table and has no indexes. It is not counted as a track: the first
    // case has three entries and gives two tracks.
    const FlacCueTrackData leadOut{170, 441000, true, false, "", {}};
    struct Case {
        const char* name;
        std::vector<FlacCueTrackData> tracks;
        size_t audioTracks;  // 0: refused
    };
    // The refused cases each break one rule: a track has an index 1, index numbers leave no gap,
    // track numbers and offsets do not go down, and something besides the lead-out is there. A
    // data track is dropped without refusing the rest.
    const Case cases[] = {
        {"two tracks and a pregap",
         {{1, 0, true, false, "", Indexes{{1, 0}}},
          {2, 88200, true, true, "DEA129900001", Indexes{{0, 0}, {1, 588}}},
          leadOut},
         2},
        {"a data track left out",
         {{1, 0, true, false, "", Indexes{{1, 0}}},
          {2, 88200, false, false, "", Indexes{{1, 0}}},
          leadOut},
         1},
        {"no index 1", {{1, 0, true, false, "", Indexes{{0, 0}}}, leadOut}, 0},
        {"indexes skipping one", {{1, 0, true, false, "", Indexes{{1, 0}, {3, 9}}}, leadOut}, 0},
        {"tracks going down",
         {{2, 0, true, false, "", Indexes{{1, 0}}},
          {1, 588, true, false, "", Indexes{{1, 0}}},
          leadOut},
         0},
        {"an offset going back",
         {{1, 1176, true, false, "", Indexes{{1, 0}}},
          {2, 588, true, false, "", Indexes{{1, 0}}},
          leadOut},
         0},
        {"the lead-out alone", {leadOut}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<CueSheet> sheet = cueSheetOfFlacTracks(c.tracks);
        ASSERT_EQ(sheet.has_value(), c.audioTracks > 0);
        if (sheet) {
            EXPECT_TRUE(sheet->positionsInSamples);
            EXPECT_EQ(sheet->tracks.size(), c.audioTracks);
            EXPECT_EQ(sheet->files.size(), 1u);
        }
    }
    const std::optional<CueSheet> sheet = cueSheetOfFlacTracks(cases[0].tracks);
    ASSERT_TRUE(sheet);
    // A block's index offsets count from their track's offset, while the sheet's positions count
    // from the start of the file: 88200 + 0 here, 88200 + 588 = 88788 for index 1.
    EXPECT_EQ(sheet->tracks[1].index(0)->position, 88200u);
    EXPECT_EQ(sheet->tracks[1].index(1)->position, 88200u + 588);
    EXPECT_EQ(sheet->tracks[1].isrc, "DEA129900001");
    // From the track's fourth field, which is true only for this track.
    EXPECT_EQ(sheet->tracks[1].flags, "PRE");
}

#ifndef _WIN32
// Debian's metaflac writes the CUESHEET block and the front cover as users
// do: metaflac --import-cuesheet-from, --import-picture-from.
TEST(FlacTagsTest, MetaflacsCueSheetBlockAndFrontCover) {
    if (!std::filesystem::exists("/usr/bin/metaflac")) {
        GTEST_SKIP() << "metaflac is not installed (scripts/setup installs it)";
    }
    TempDir dir;
    const std::string flac = flacWith(dir, {"TITLE=Whole"});
    dir.write("image.cue", [] {
        const std::string text =
            "FILE \"image.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
            "  TRACK 02 AUDIO\n    INDEX 00 00:01:00\n    INDEX 01 00:01:30\n";
        return std::vector<uint8_t>(text.begin(), text.end());
    }());
    // Just a JPEG's start and end markers with no picture between, so the command below spells out
    // 1x1x24 instead of leaving the size to be found in the data.
    const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xD9};
    dir.write("cover.jpg", jpeg);
    // The single quotes keep the shell from taking each '|' as a pipe. Picture type 3 is the front
    // cover. The FLAC file is changed in place, so the same path is read afterwards.
    const std::string command = "/usr/bin/metaflac --import-cuesheet-from='" +
                                dir.file("image.cue") + "' --import-picture-from='3|image/jpeg||" +
                                "1x1x24|" + dir.file("cover.jpg") + "' '" + flac + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::optional<FlacTags> tags = tagsOfFile(flac);
    ASSERT_TRUE(tags && tags->cueSheet);
    EXPECT_EQ(tags->tags.title, "Whole");
    EXPECT_TRUE(tags->cueSheet->positionsInSamples);
    ASSERT_EQ(tags->cueSheet->tracks.size(), 2u);
    EXPECT_EQ(tags->cueSheet->tracks[1].index(0)->position, 44100u);
    // 00:01:30 is one second and 30 cue frames; at 44100 a cue frame is 44100 / 75 = 588 samples,
    // which gives 61740.
    EXPECT_EQ(tags->cueSheet->tracks[1].index(1)->position, 44100u + 30 * 588);
    ASSERT_TRUE(tags->frontCover);
    EXPECT_EQ(tags->frontCover->mimeType, "image/jpeg");
    EXPECT_EQ(tags->frontCover->data, jpeg);
}
#endif

}  // namespace
}  // namespace morvane::test
