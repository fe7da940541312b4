// morvane-play --check of cue sheets, run as a user runs it: the tracks it
// lists, what it says of each file, the refusals and the exit status.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fixtures/ChildProcess.h"
#include "fixtures/FlacFixture.h"
#include "fixtures/WaveFixture.h"
#include "texts/CueTexts.h"
#include "wave/CueSheet.h"

namespace morvane::test {
namespace {

#ifdef MORVANE_PLAY
// The build passes the path of the player as a macro. Every test starts this one program as a
// child process, so what is checked is its real output and exit status, not library calls.
const std::string kPlayer = MORVANE_PLAY;
#else
const std::string kPlayer = MORVANE_PLAY_SIM;
#endif

// Each test gets its own folder, puts audio files and a sheet in it, runs the player with --check
// and compares the whole output. The audio has to be there before the run, since lengths, the end
// of the last track and the refusal of an index past the end all come from the files themselves.
class CheckSheetTest : public ::testing::Test {
  protected:
    TempDir dir;

    // The text goes out byte for byte, so a test controls line ends, encoding and NUL bytes. A
    // second call with the same name replaces the sheet.
    std::string sheet(const std::string& name, const std::string& text) {
        return dir.write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // 24-bit stereo PCM of `seconds` at `hz`.
    std::string wave(const std::string& name, uint32_t hz, uint64_t seconds) {
        WaveLayout layout;
        layout.sampleRate = hz;
        // One frame is 6 bytes, two channels of 3 bytes each. `seconds` is 64-bit, so the product
        // is too.
        layout.dataBytes = seconds * hz * 6;
        return dir.writeWave(name, layout);
    }
    ChildResult check(const std::string& path) {
        ChildProcess::Setup setup;
        setup.args = {"--check", path};
        return runChild(kPlayer, setup);
    }
};

// What --check prints for wave("one.wav", 44100, 10), without the "file:" line that a sheet puts
// before it: 10 * 44100 * 6 = 2646000 bytes of data.
const char* const kWaveCheck =
    "sample rate: 44100 Hz\nrate: 44.1k\nplay time: 00:00:10\ndata offset: 44\n"
    "data size: 2646000\n";

TEST_F(CheckSheetTest, ListsEveryTrackThenWhatOpenFileSaysOfEachFile) {
    wave("one.wav", 44100, 10);
    FlacLayout flacLayout;
    flacLayout.sampleRate = 44100;
    // Seven samples over three seconds: the sample count must keep them (132307) while the printed
    // length stays 00:03.00. The decoded size is 132307 * 6 = 793842.
    flacLayout.frames = 44100 * 3 + 7;
    dir.write("two.flac", encodeFlac(flacLayout).bytes);
    // Windows-1252, as rippers on Western systems write it; a pregap in
    // one.wav at the end of track 1; audio before track 1.
    const std::string path = sheet("album.cue",
                                   "PERFORMER \"The Band\"\r\nTITLE \"Album\"\r\n"
                                   "FILE \"one.wav\" WAVE\r\n"
                                   "  TRACK 01 AUDIO\r\n    TITLE \"Caf\xE9\"\r\n"
                                   "    INDEX 00 00:00:00\r\n    INDEX 01 00:01:00\r\n"
                                   "  TRACK 02 AUDIO\r\n    TITLE \"Two\"\r\n"
                                   "    PERFORMER \"Guest\"\r\n"
                                   "    INDEX 00 00:04:00\r\n    INDEX 01 00:05:37\r\n"
                                   "FILE \"two.flac\" WAVE\r\n"
                                   "  TRACK 03 AUDIO\r\n    INDEX 01 00:00:00\r\n");
    const ChildResult r = check(path);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    // A cue frame is 1/75 s, 588 samples at 44.1 kHz. Track 2 starts at 00:05:37, which is 5 * 75
    // + 37 = 412 frames or sample 242256. Track 1 runs up to there, not to the INDEX 00 at
    // 00:04:00, so its length is 242256 - 44100 = 198156. Track 3 counts from 0 again because it
    // is in another file, and having no title it shows the performer alone. The \xE9 of the sheet
    // comes out as UTF-8.
    EXPECT_EQ(r.out,
              "track 00 (before track 1): The Band; start 00:00.00, sample 0; length 00:01.00, "
              "44100 samples\n"
              "track 01: Caf\xC3\xA9 \xE2\x80\x94 The Band; start 00:01.00, sample 44100; length "
              "00:04.37, 198156 samples\n"
              "track 02: Two \xE2\x80\x94 Guest; start 00:05.37, sample 242256; length 00:04.38, "
              "198744 samples\n"
              "track 03: The Band; start 00:00.00, sample 0; length 00:03.00, 132307 samples\n"
              "file: " +
                  dir.file("one.wav") + "\n" + kWaveCheck + "file: " + dir.file("two.flac") +
                  "\nFLAC, 24-bit, 44.1 kHz: sent unchanged\nsample rate: 44100 Hz\nrate: "
                  "44.1k\nplay time: 00:00:03\nFLAC stream offset: 0\ndecoded size: 793842\n");
}

TEST_F(CheckSheetTest, RefusalsNameTheSheetAndTheLine) {
    wave("one.wav", 44100, 10);
    const std::string head = "FILE \"one.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
    struct Case {
        const char* name;
        std::string text;
        std::string err;
        bool listsTracks;  // the other tracks are still offered
    };
    // The sheet is named from its folder, and so are its files.
    const std::string missing = "gone.wav";
    // Never written to the folder: the refusal has to be about the type BINARY, not about a file
    // that can't be opened.
    const std::string bin = "data.bin";
    // Timing cases sit just over the limit: 00:10:01 is one frame past the end of the ten-second
    // file, and 00:04:74 is one frame before 00:05:00. The RIFF text has its length given because
    // a plain literal would end at the first NUL.
    const Case cases[] = {
        {"a missing file", head + "FILE gone.wav WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n",
         "album.cue, line 4: Can't open file " + missing + ", error = 2\n", true},
        {"a BINARY file", head + "FILE data.bin BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n",
         "album.cue, line 4: " + cueFileTypeText(bin, "BINARY") + "\n", true},
        {"an index past the end", head + "TRACK 02 AUDIO\nINDEX 01 00:10:01\n",
         "album.cue, line 5: " +
             cueIndexPastEndText("INDEX 01", "00:10:01", "one.wav", "00:10:00") + "\n",
         false},
        {"an index going back",
         head + "TRACK 02 AUDIO\nINDEX 01 00:05:00\nTRACK 03 AUDIO\n"
                "INDEX 01 00:04:74\n",
         "album.cue, line 7: " + cueIndexBackwardsText("INDEX 01", "00:04:74", "00:05:00") + "\n",
         false},
        {"a track without INDEX 01", head + "TRACK 02 AUDIO\nINDEX 00 00:05:00\n",
         "album.cue, line 4: " + cueTrackWithoutStartText(2) + "\n", false},
        {"a track number twice", head + "TRACK 01 AUDIO\nINDEX 01 00:05:00\n",
         "album.cue, line 4: " + cueTrackOrderText(1, 1) + "\n", false},
        {"not text", std::string("RIFF\0\0\0\0WAVEfmt ", 16),
         "album.cue: " + std::string(kMsgCueNotText) + "\n", false},
        {"too big", head + std::string((1 << 20) + 1, '\n'),
         "album.cue: " + std::string(kMsgCueTooBig) + "\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = sheet("album.cue", c.text);
        ChildProcess::Setup setup;
        setup.args = {"--check", "album.cue"};
        const std::filesystem::path before = std::filesystem::current_path();
        // The sheet is given by its bare name, so the child must start in the sheet's folder, and
        // messages then begin with "album.cue" rather than a temporary path. The old folder is put
        // back before the checks.
        std::filesystem::current_path(dir.path());
        const ChildResult r = runChild(kPlayer, setup);
        std::filesystem::current_path(before);
        EXPECT_EQ(r.exitStatus, 1);
        // Only the first line is compared. With no newline at all, npos + 1 wraps to 0, which
        // leaves an empty string that matches no case.
        const std::string err = r.err.substr(0, r.err.find('\n') + 1);
        EXPECT_EQ(err, c.err);
        // The semicolon follows the number directly because the track in `head` has neither title
        // nor performer.
        EXPECT_EQ(r.out.rfind("track 01;", 0) == 0, c.listsTracks) << r.out;
    }
}

// A FLAC image with its sheet inside, as a CUESHEET comment and as the
// CUESHEET block metaflac writes: the file stands for its tracks.
TEST_F(CheckSheetTest, AFlacFileWithItsSheetInsideListsItsTracks) {
    FlacLayout layout;
    layout.sampleRate = 48000;
    layout.frames = uint64_t{48000} * 4;
    // The FILE name matches nothing in the folder, yet no error is expected: the tracks belong to
    // the FLAC file that holds the sheet. Track 2's pregap from 00:01:00 counts to track 1, so
    // both last two seconds, 96000 samples.
    const std::string sheetText =
        "PERFORMER \"P\"\nFILE \"image.wav\" WAVE\nTRACK 01 AUDIO\nTITLE \"One\"\n"
        "INDEX 01 00:00:00\nTRACK 02 AUDIO\nTITLE \"Two\"\nINDEX 00 00:01:00\n"
        "INDEX 01 00:02:00\n";
    const std::string tracks =
        "track 01: One \xE2\x80\x94 P; start 00:00.00, sample 0; length 00:02.00, 96000 "
        "samples\n"
        "track 02: Two \xE2\x80\x94 P; start 00:02.00, sample 96000; length 00:02.00, 96000 "
        "samples\n";
    const std::string fileCheck =
        "FLAC, 24-bit, 48 kHz: sent unchanged\nsample rate: 48000 Hz\nrate: 48k\nplay time: "
        "00:00:04\nFLAC stream offset: 0\ndecoded size: 1152000\n";
    const std::string withComment =
        dir.write("comment.flac",
                  encodeFlac(layout, flacTestSamples(layout), {"CUESHEET=" + sheetText}).bytes);
    ChildResult r = check(withComment);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, tracks + fileCheck);
#ifndef _WIN32
    // The comment half has already run by now; only the block half is left out.
    if (!std::filesystem::exists("/usr/bin/metaflac")) {
        GTEST_SKIP() << "metaflac is not installed (scripts/setup installs it)";
    }
    const std::string withBlock = dir.write("block.flac", encodeFlac(layout).bytes);
    sheet("image.cue", sheetText);
    const std::string command = "/usr/bin/metaflac --import-cuesheet-from='" +
                                dir.file("image.cue") + "' '" + withBlock + "'";
    // metaflac changes block.flac in place, so without its success the next run would look at a
    // file with no sheet.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    r = check(withBlock);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    // The block holds no titles.
    EXPECT_EQ(r.out,
              "track 01; start 00:00.00, sample 0; length 00:02.00, 96000 samples\n"
              "track 02; start 00:02.00, sample 96000; length 00:02.00, 96000 samples\n" +
                  fileCheck);
#endif
}

#ifndef _WIN32
// cuetools' reading of where each track begins, in a sheet of one file
// (pregaps appended to the track before, as Morvane plays them). A Debian
// program: not for the Windows build.
TEST_F(CheckSheetTest, TrackStartsAgreeWithCuebreakpoints) {
    const char* const oracle = "/usr/bin/cuebreakpoints";
    if (!std::filesystem::exists(oracle)) {
        GTEST_SKIP() << "cuetools is not installed (scripts/setup installs it)";
    }
    wave("image.wav", 48000, 300);
    std::string text = "FILE \"image.wav\" WAVE\n";
    // Position in cue frames, 75 to the second.
    uint64_t at = 0;
    for (uint32_t n = 1; n <= 12; ++n) {
        text += "TRACK " + std::to_string(n) + " AUDIO\n";
        // Every third track has a pregap. Track 3 gets INDEX 00 at frame 3111 (00:41:36) and, 153
        // frames later, INDEX 01 at 00:43:39, which is the start both programs must give.
        if (n % 3 == 0) {
            text += "INDEX 00 " + cueTimeText(at) + "\n";
            at += 2 * 75 + n;
        }
        text += "INDEX 01 " + cueTimeText(at) + "\n";
        // Lengths grow by 37 frames a track, so starts fall on varied frame numbers. The twelve
        // tracks end at frame 21516, under 287 seconds, inside the 300-second file.
        at += 75 * 20 + 37 * n;
    }
    const std::string path = sheet("image.cue", text);
    ChildProcess::Setup oracleSetup;
    oracleSetup.args = {path};
    const ChildResult breaks = runChild(oracle, oracleSetup);
    ASSERT_EQ(breaks.exitStatus, 0) << breaks.err;
    const ChildResult r = check(path);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    // cuebreakpoints gives m:ss.ff of each start after the first.
    std::istringstream ours(r.out);
    std::string expected;
    int track = 0;
    // Stops at the first line that isn't a track, where the report on the file begins.
    for (std::string line; std::getline(ours, line) && line.rfind("track ", 0) == 0;) {
        const size_t start = line.find("start ") + 6;
        std::string time = line.substr(start, line.find(',', start) - start);
        if (++track > 1) {
            // All starts are under ten minutes, so dropping one leading zero gives the other
            // program's form: 00:20.37 becomes 0:20.37.
            expected += (time[0] == '0' ? time.substr(1) : time) + "\n";
        }
    }
    EXPECT_EQ(track, 12);
    EXPECT_EQ(breaks.out, expected);
}
#endif

// 24-bit stereo at 192k passes 4 GiB after 62 minutes: RF64 as sox and
// ffmpeg write it, sparse on disk.
TEST_F(CheckSheetTest, AnRf64ImageOver4GiBGivesItsPlayTime) {
    // 4807 seconds, or 5537664000 bytes, more than a 32-bit size field can hold. The first factor
    // is widened so that the whole product is 64-bit.
    const uint64_t dataBytes = uint64_t(192000) * 6 * (80 * 60 + 7);
    WaveLayout layout;
    layout.rf64 = true;
    layout.sampleRate = 192000;
    layout.declaredDataSize = int64_t(dataBytes);
    const std::string path = dir.writeWave("image.wav", layout);
    // Taken before the file grows: at this point it ends where the data is to begin, so its size
    // is also the data offset expected in the output.
    const uint64_t headerBytes = std::filesystem::file_size(path);
    std::filesystem::resize_file(path, headerBytes + dataBytes);
    const ChildResult r = check(path);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, "sample rate: 192000 Hz\nrate: 192k\nplay time: 01:20:07\ndata offset: " +
                         std::to_string(headerBytes) + "\ndata size: " + std::to_string(dataBytes) +
                         "\n");
}

}  // namespace
}  // namespace morvane::test
