// What a path makes when it joins the list: a sheet's tracks with what the
// sheet says of them, a file with its tags, and a cover the desktop can read.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/FlacFixture.h"
#include "fixtures/WaveFixture.h"
#include "player/AlbumEntries.h"
#include "player/CoverCopy.h"
#include "wave/LocalAudioFile.h"

namespace morvane::test {
namespace {

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AlbumEntries, ASheetsTracksJoinWithTheirPartsAndWhatTheSheetSaysOfThem) {
    TempDir dir;
    WaveLayout layout;
    layout.sampleRate = 44100;
    layout.dataBytes = uint64_t{44100} * 6 * 4;
    dir.writeWave("image.wav", layout);
    const std::string text =
        "TITLE \"Album\"\nPERFORMER \"Band\"\nFILE \"image.wav\" WAVE\n"
        "TRACK 01 AUDIO\nTITLE \"One\"\nINDEX 00 00:00:00\nINDEX 01 00:01:00\n"
        "TRACK 02 AUDIO\nTITLE \"Two\"\nPERFORMER \"Guest\"\nPREGAP 00:00:30\n"
        "INDEX 01 00:03:00\n";
    const std::string cue = dir.write("a.cue", std::vector<uint8_t>(text.begin(), text.end()));
    LocalAudioFile file;
    const std::vector<QueuedFile> entries = entriesOf(file, cue, 0);
    ASSERT_EQ(entries.size(), 3u);  // the hidden track first
    const uint64_t second = 44100;
    struct Want {
        uint32_t number;
        std::string row;
        std::vector<uint64_t> parts;  // first frame, frames; a silence's first is ~0
    } const want[] = {
        {0, "0. image.wav \xE2\x80\x94 Band", {0, second}},
        // Track 2's PREGAP is played, as its pregap in the file would be,
        // at the end of the track before it.
        {1, "1. One \xE2\x80\x94 Band", {second, 2 * second, ~uint64_t(0), second * 30 / 75}},
        {2, "2. Two \xE2\x80\x94 Guest", {3 * second, second}},
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        const QueuedFile& e = entries[i];
        EXPECT_TRUE(e.passes);
        EXPECT_TRUE(e.track);
        EXPECT_EQ(e.path, dir.file("image.wav"));
        EXPECT_EQ(e.tags.trackNumber, want[i].number);
        EXPECT_EQ(e.tags.album, "Album");
        EXPECT_EQ(entryRowText(e), want[i].row);
        std::vector<uint64_t> parts;
        for (const RunPart& p : e.parts) {
            parts.push_back(p.silence ? ~uint64_t(0) : p.firstFrame);
            parts.push_back(p.frames);
        }
        EXPECT_EQ(parts, want[i].parts);
    }
}

TEST(AlbumEntries, AFileWithoutASheetJoinsWithItsTags) {
    TempDir dir;
    FlacLayout layout;
    const std::string path = dir.write(
        "x.flac", encodeFlac(layout, flacTestSamples(layout),
                             {"TITLE=Song", "ARTIST=Someone", "ALBUM=Record", "TRACKNUMBER=7/12"})
                      .bytes);
    LocalAudioFile file;
    const std::vector<QueuedFile> entries = entriesOf(file, path, 0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0].track);
    EXPECT_EQ(entries[0].tags.title, "Song");
    EXPECT_EQ(entries[0].tags.performer, "Someone");
    EXPECT_EQ(entries[0].tags.album, "Record");
    EXPECT_EQ(entries[0].tags.trackNumber, 7u);
    EXPECT_EQ(entryName(entries[0]), "Song");
}

// The covers' folder is the user's own: here a session runtime folder of the
// test's (on Windows the user's temporary folder, which is theirs alone). The
// copies never go to a shared temporary folder, where another user could
// have put the folder, or a link, first.
class CoverCopy : public ::testing::Test {
  protected:
#ifndef _WIN32
    void SetUp() override {
        const char* was = std::getenv("XDG_RUNTIME_DIR");
        saved_ = was != nullptr ? std::optional<std::string>(was) : std::nullopt;
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    }
    void TearDown() override {
        if (saved_) {
            setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
    }
#endif
    static FlacPicture aPicture() {
        FlacPicture picture;
        picture.mimeType = "image/png";
        picture.data = {0x89, 'P', 'N', 'G', 1, 2, 3};
        return picture;
    }
    TempDir runtime;
#ifndef _WIN32

  private:
    std::optional<std::string> saved_;  // the environment's own, put back
#endif
};

// An embedded picture becomes one file any program of the user may read,
// the same for the same bytes, in a folder only the user may write to.
TEST_F(CoverCopy, APictureIsWrittenOnceAsAReadableFile) {
    FlacPicture picture = aPicture();
    const std::string path = readableCoverCopy(picture);
    ASSERT_FALSE(path.empty());
#ifndef _WIN32
    EXPECT_EQ(std::filesystem::path(path).parent_path(),
              std::filesystem::path(runtime.file("morvane-covers")));
    EXPECT_EQ(std::filesystem::status(runtime.file("morvane-covers")).permissions(),
              std::filesystem::perms::owner_all);
#endif
    EXPECT_EQ(path.substr(path.size() - 4), ".png");
    EXPECT_EQ(contents(path), std::string("\x89PNG\x01\x02\x03", 7));
    EXPECT_EQ(readableCoverCopy(picture), path);
    picture.data.back() = 4;
    EXPECT_NE(readableCoverCopy(picture), path);
    EXPECT_EQ(readableCoverCopy(FlacPicture{}), "");
}

#ifndef _WIN32
// A covers' folder that is a link, or that others may write to, is not
// written into: no cover rather than a file put where someone else chose.
TEST_F(CoverCopy, AFolderSomeoneElseCouldHaveMadeIsNotUsed) {
    namespace fs = std::filesystem;
    TempDir elsewhere;
    fs::create_directory_symlink(elsewhere.path(), runtime.file("morvane-covers"));
    EXPECT_EQ(readableCoverCopy(aPicture()), "");
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));

    fs::remove(runtime.file("morvane-covers"));
    fs::create_directory(runtime.file("morvane-covers"));
    fs::permissions(runtime.file("morvane-covers"), fs::perms::all);
    EXPECT_EQ(readableCoverCopy(aPicture()), "");
    EXPECT_TRUE(fs::is_empty(runtime.file("morvane-covers")));
}
#endif

}  // namespace
}  // namespace morvane::test
