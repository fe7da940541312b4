/*
 * Writes small FLAC files with chosen comments to a temporary directory and checks which title is
 * read back from them. Each test builds its bytes and hands them to one helper, which opens the
 * file, lets detectFormat find the marker and passes that offset on to readFlacTitle. An absent
 * result stands for every way of having no title: no such tag, an empty one, or metadata that
 * breaks off.
 */
#include "wave/FlacTitle.h"

#include <gtest/gtest.h>

#include "fixtures/FlacFixture.h"
#include "fixtures/WaveFixture.h"
#include "wave/AudioFormat.h"
#include "wave/LocalAudioFile.h"

namespace morvane::test {
namespace {

// Returns a value, so gtest's ASSERT macros cannot be used in it. A failed open is therefore
// reported by hand: the bare nullopt would look like a right answer to the cases that expect no
// title.
std::optional<std::string> titleOfFile(const std::vector<uint8_t>& bytes) {
    TempDir dir;
    LocalAudioFile file;
    uint32_t cause = 0;
    if (!file.open(dir.write("file.flac", bytes), cause)) {
        ADD_FAILURE() << "cannot open, cause " << cause;
        return std::nullopt;
    }
    const DetectedFormat format = detectFormat(file);
    EXPECT_EQ(format.format, AudioFormat::Flac);
    return readFlacTitle(file, format.flacOffset);
}

TEST(FlacTitleTest, TheFirstTitleTagWhateverTheCaseOfItsName) {
    struct Case {
        const char* name;
        std::vector<std::string> comments;
        std::optional<std::string> title;
    };
    // "TITLES=" begins like the wanted name, so it catches a comparison that stops before the "=".
    // An empty value expects nullopt and not an empty string.
    const Case cases[] = {
        {"a title among other tags",
         {"ARTIST=Someone", "TITLE=Étude Nº 3", "ALBUM=X"},
         "Étude Nº 3"},
        {"a name in lower case", {"title=Quiet"}, "Quiet"},
        {"the first of two", {"TITLE=One", "TITLE=Two"}, "One"},
        {"no title tag", {"ARTIST=Someone", "TITLES=Not this"}, std::nullopt},
        {"an empty title", {"TITLE="}, std::nullopt},
        {"no comment block at all", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlacLayout layout;
        layout.frames = 5000;
        const FlacFile flac = encodeFlac(layout, flacTestSamples(layout), c.comments);
        ASSERT_FALSE(flac.bytes.empty());
        EXPECT_EQ(titleOfFile(flac.bytes), c.title);
    }
}

TEST(FlacTitleTest, FoundBehindAnId3Tag) {
    FlacLayout layout;
    layout.frames = 5000;
    std::vector<uint8_t> bytes = id3Tag(300);
    const std::vector<uint8_t> flac =
        encodeFlac(layout, flacTestSamples(layout), {"TITLE=Tagged twice"}).bytes;
    bytes.insert(bytes.end(), flac.begin(), flac.end());
    // The marker lies at 310 here, after the tag's header and its 300 bytes.
    EXPECT_EQ(titleOfFile(bytes), "Tagged twice");
}

TEST(FlacTitleTest, MetadataCutShortGivesNoTitle) {
    FlacLayout layout;
    layout.frames = 5000;
    std::vector<uint8_t> bytes = encodeFlac(layout, flacTestSamples(layout), {"TITLE=Cut"}).bytes;
    // STREAMINFO and its 34 bytes stay whole, so the file still counts as FLAC; the title's text
    // lies beyond the cut.
    bytes.resize(kStreamInfoAt + 34 + 10);  // into the comment block's header
    EXPECT_EQ(titleOfFile(bytes), std::nullopt);
}

}  // namespace
}  // namespace morvane::test
