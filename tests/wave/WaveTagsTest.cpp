/*
 * Builds small WAVE and FLAC files in memory, writes them to a temporary directory and checks what
 * the tag and cover readers return for them. The WAVE cases take the bytes of waveBytes and splice
 * in a LIST chunk from infoChunk, at the end or at a fixed offset ahead of the data. Most go
 * through tagsOf, which opens a fresh file for each call; the last test reuses one LocalAudioFile
 * over several reads, so it also depends on each read leaving that file closed.
 */
#include "wave/WaveTags.h"

#include <gtest/gtest.h>

#include "fixtures/FlacFixture.h"
#include "fixtures/LittleEndian.h"
#include "fixtures/WaveFixture.h"
#include "wave/CoverBeside.h"
#include "wave/FileTags.h"
#include "wave/LocalAudioFile.h"

namespace morvane::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Appends the bare characters, with no length and no NUL; infoChunk adds those where the format
// needs them.
void putText(Bytes& out, const std::string& s) {
    out.insert(out.end(), s.begin(), s.end());
}

// A LIST/INFO chunk of the tags given as id and text, each ended with a NUL
// and padded to an even size, as rippers write them.
Bytes infoChunk(const std::vector<std::pair<std::string, std::string>>& tags) {
    Bytes body;
    putText(body, "INFO");
    for (const auto& [id, text] : tags) {
        putText(body, id);
        // The size counts the NUL but not the pad byte: "Fine" gives 5 and takes 6 bytes, while
        // "Cut" gives 4 and takes 4.
        put32(body, uint32_t(text.size() + 1));
        putText(body, text);
        body.push_back(0);
        if ((text.size() + 1) & 1) {
            body.push_back(0);
        }
    }
    Bytes chunk;
    putText(chunk, "LIST");
    // Counts "INFO" and the entries, not the 8 bytes of "LIST" and this size.
    put32(chunk, uint32_t(body.size()));
    chunk.insert(chunk.end(), body.begin(), body.end());
    return chunk;
}

AudioTags tagsOf(const Bytes& bytes) {
    TempDir dir;
    LocalAudioFile file;
    uint32_t cause = 0;
    if (!file.open(dir.write("file.wav", bytes), cause)) {
        // ADD_FAILURE rather than an ASSERT macro, which cannot be used in a function that returns
        // a value. The test is marked failed even where the caller expects empty tags.
        ADD_FAILURE() << "cannot open, cause " << cause;
        return {};
    }
    return readWaveTags(file);
}

TEST(WaveTagsTest, TheInfoListBeforeOrAfterTheData) {
    WaveLayout layout;
    layout.dataBytes = 600;
    const Bytes plain = waveBytes(layout);
    const Bytes info = infoChunk({{"INAM", "Caf\xC3\xA9"},
                                  {"IART", "Someone"},
                                  {"ICMT", "not a field"},
                                  {"IPRD", "Album"},
                                  {"IPRT", "7"}});
    // After the data, as most taggers append it.
    Bytes after = plain;
    // Only bytes are added: the sizes in the file's header stay as waveBytes wrote them.
    after.insert(after.end(), info.begin(), info.end());
    // Before it, between "fmt " and "data" (12 + 24 bytes in).
    Bytes before = plain;
    before.insert(before.begin() + 36, info.begin(), info.end());
    for (const Bytes& bytes : {after, before}) {
        const AudioTags tags = tagsOf(bytes);
        EXPECT_EQ(tags.title, "Caf\xC3\xA9");
        EXPECT_EQ(tags.artist, "Someone");
        EXPECT_EQ(tags.album, "Album");
        EXPECT_EQ(tags.trackNumber, "7");
    }
    // The ANSI code page of a Western Windows system.
    Bytes ansi = plain;
    // A lone E9 before a space is not valid UTF-8, so these bytes can only be read through a code
    // page. 96 is an en dash in Windows-1252 but a control character in Latin-1, which tells the
    // two apart.
    const Bytes ansiInfo = infoChunk({{"INAM", "Caf\xE9 \x96 Live"}});
    ansi.insert(ansi.end(), ansiInfo.begin(), ansiInfo.end());
    EXPECT_EQ(tagsOf(ansi).title, "Caf\xC3\xA9 \xE2\x80\x93 Live");
    EXPECT_TRUE(tagsOf(plain).empty());
}

TEST(WaveTagsTest, AnRf64FilesListBeforeItsData) {
    WaveLayout layout;
    layout.rf64 = true;
    layout.dataBytes = 60;
    Bytes bytes = waveBytes(layout);
    const Bytes info = infoChunk({{"INAM", "Long"}});
    bytes.insert(bytes.begin() + 12 + 36 + 24, info.begin(), info.end());  // after ds64 and fmt
    EXPECT_EQ(tagsOf(bytes).title, "Long");
}

TEST(WaveTagsTest, BrokenListsGiveWhatTheyHoldAndNoMore) {
    WaveLayout layout;
    layout.dataBytes = 60;
    Bytes bytes = waveBytes(layout);
    Bytes info = infoChunk({{"INAM", "Fine"}, {"IART", "Cut"}});
    // The last entry is id, size and "Cut" with its NUL, 4 bytes each, so its size field starts 8
    // bytes from the end. A text of another length moves it.
    put32At(info, info.size() - 8, 1000);  // IART's size runs past the list
    bytes.insert(bytes.end(), info.begin(), info.end());
    const AudioTags tags = tagsOf(bytes);
    EXPECT_EQ(tags.title, "Fine");
    // The overlong entry is dropped whole, not cut to the bytes that are left.
    EXPECT_EQ(tags.artist, "");
    EXPECT_TRUE(tagsOf(Bytes{'R', 'I', 'F', 'F'}).empty());
}

TEST(WaveTagsTest, TheCoverBesideTheFile) {
    TempDir dir;
    // Parentheses make ten zero bytes; braces would make a single byte of value 10.
    const std::string audio = dir.write("01.wav", Bytes(10));
    LocalAudioFile probe;
    EXPECT_EQ(coverBeside(probe, audio), std::nullopt);
    dir.write("folder.jpg", Bytes{0xFF, 0xD8});
    EXPECT_EQ(coverBeside(probe, audio), dir.file("folder.jpg"));
    // folder.jpg is still there, so this shows that cover.jpg wins when both exist.
    dir.write("cover.jpg", Bytes{0xFF, 0xD8});
    EXPECT_EQ(coverBeside(probe, audio), dir.file("cover.jpg"));
    EXPECT_FALSE(probe.isOpen());
}

// Once, as a file joins the list: its tags, a FLAC file's own sheet, and the
// cover, the file's own before one beside it.
TEST(WaveTagsTest, AFilesTagsSheetAndCoverReadAtOnce) {
    TempDir dir;
    WaveLayout layout;
    layout.dataBytes = 60;
    Bytes wave = waveBytes(layout);
    const Bytes info = infoChunk({{"INAM", "Wave Title"}, {"IART", "Someone"}});
    wave.insert(wave.end(), info.begin(), info.end());
    const std::string wavePath = dir.write("a.wav", wave);
    FlacLayout flacLayout;
    flacLayout.frames = 9600;
    const std::string flacPath = dir.write(
        "b.flac",
        encodeFlac(flacLayout, flacTestSamples(flacLayout),
                   {"TITLE=Flac Title", "CUESHEET=FILE b.wav WAVE\nTRACK 1 AUDIO\nINDEX 1 0:0:0\n"})
            .bytes);
    LocalAudioFile file;
    // Read before cover.jpg is written, since the cover would otherwise be found for this file
    // too.
    FileTags tags = readFileTags(file, wavePath);
    EXPECT_EQ(tags.tags.title, "Wave Title");
    EXPECT_EQ(tags.tags.artist, "Someone");
    EXPECT_FALSE(tags.sheet);
    EXPECT_FALSE(tags.coverFile);

    dir.write("cover.jpg", Bytes{0xFF, 0xD8});
    tags = readFileTags(file, flacPath);
    EXPECT_EQ(tags.tags.title, "Flac Title");
    // ASSERT ends the test here if there is no sheet, so the next line never dereferences an empty
    // one.
    ASSERT_TRUE(tags.sheet);
    EXPECT_EQ(tags.sheet->tracks.size(), 1u);
    EXPECT_EQ(tags.coverFile, dir.file("cover.jpg"));
    EXPECT_FALSE(file.isOpen());

    // No such file was written; the result must be empty, not the FLAC file's tags again.
    tags = readFileTags(file, dir.file("gone.wav"));
    EXPECT_TRUE(tags.tags.empty());
}

}  // namespace
}  // namespace morvane::test
