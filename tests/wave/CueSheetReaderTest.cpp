#include "wave/CueSheetReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "texts/CueTexts.h"
#include "wave/CueText.h"

namespace morvane::test {
namespace {

// Binary mode keeps CR LF pairs as they are on disk, which the DOS-format sheets depend on. A file
// that cannot be opened gives an empty string, not an error, so the caller must check for it.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// FLAC's own set of sheets, with the verdict right for a sheet that
// describes audio files: 0 reads, any other number is the line refused
// (-1: the sheet as a whole). FLAC checks a CD's rules (catalog and ISRC
// forms, FLAGS and ISRC places, a first index at 0), which say nothing of
// where the audio lies, so those sheets play; what leaves a track's start
// unknown, a position out of order, or no file for a track is refused.
TEST(CueSheetReaderTest, FlacsSheetsGetTheVerdictOfAnAudioSheet) {
    struct Case {
        const char* file;
        int verdict;
    };
    // A positive verdict is a line of the sheet file itself, so adding or removing lines in a file
    // moves its number here.
    const Case cases[] = {
        {"bad.000.CATALOG_multiple.cue", 0},
        {"bad.001.CATALOG_missing_number.cue", 0},
        {"bad.002.CATALOG_number_too_long.cue", 0},
        {"bad.003.CATALOG_not_13_digits.cue", 0},
        {"bad.030.FLAGS_multiple.cue", 0},
        {"bad.031.FLAGS_wrong_place_1.cue", 0},
        {"bad.032.FLAGS_wrong_place_2.cue", 0},
        {"bad.060.INDEX_wrong_place.cue", 2},
        {"bad.061.INDEX_missing_number.cue", 4},
        {"bad.062.INDEX_invalid_number_1.cue", 4},
        {"bad.063.first_INDEX_not_0_or_1.cue", 4},
        {"bad.064.INDEX_num_non_sequential.cue", 5},
        {"bad.065.INDEX_num_out_of_range.cue", 104},
        {"bad.066.INDEX_missing_offset.cue", 4},
        {"bad.067.INDEX_illegal_offset.cue", 4},
        {"bad.068.INDEX_cdda_illegal_offset.cue", 4},
        {"bad.069.nonzero_first_INDEX.cue", 0},  // a hidden track of 2 s
        {"bad.070.INDEX_offset_not_ascending_1.cue", 5},
        {"bad.071.INDEX_offset_not_ascending_2.cue", 6},
        {"bad.110.ISRC_multiple.cue", 0},
        {"bad.111.ISRC_wrong_place_1.cue", 0},
        {"bad.112.ISRC_wrong_place_2.cue", 0},
        {"bad.113.ISRC_missing_number.cue", 0},
        {"bad.114.ISRC_invalid_number.cue", 0},
        {"bad.130.TRACK_missing_INDEX_01_1.cue", 2},
        {"bad.131.TRACK_missing_INDEX_01_2.cue", 2},
        {"bad.132.TRACK_missing_INDEX_01_3.cue", 2},
        {"bad.133.TRACK_missing_INDEX_01_4.cue", 2},
        {"bad.134.TRACK_missing_number.cue", 2},
        {"bad.135.TRACK_invalid_number_1.cue", 2},
        {"bad.136.TRACK_invalid_number_2.cue", 2},
        {"bad.137.TRACK_cdda_out_of_range.cue", 2},  // no INDEX 01; 100 is no CD's
        {"bad.138.TRACK_num_non_sequential.cue", 6},
        {"bad.139.TRACK_missing_type.cue", 2},
        {"bad.140.no_TRACKs.cue", -1},
        {"bad.200.FLAC_leadin_missing_offset.cue", -1},
        {"bad.201.FLAC_leadin_illegal_offset.cue", -1},
        {"bad.202.FLAC_leadin_cdda_illegal_offset.cue", -1},
        {"bad.230.FLAC_leadout_multiple.cue", -1},
        {"bad.231.FLAC_leadout_missing_track.cue", -1},
        {"bad.232.FLAC_leadout_illegal_track.cue", -1},
        {"bad.233.FLAC_leadout_missing_offset.cue", -1},
        {"bad.234.FLAC_leadout_illegal_offset.cue", -1},
        {"bad.235.FLAC_leadout_offset_not_211680000.cue", -1},
        {"good.000.cue", 0},
        {"good.001.cue", 0},
        {"good.002.dos_format.cue", 0},
        {"good.003.missing_final_newline.cue", 0},
        {"good.004.dos_format.missing_final_newline.cue", 0},
        {"good.005.quoted.isrc.cue", 1},  // a TRACK and no FILE to play
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = fileBytes(std::string(MORVANE_CUESHEETS) + "/" + c.file);
        // Without this, a missing file would be read as an empty sheet and could pass for a
        // refusal.
        ASSERT_FALSE(bytes.empty());
        const CueRead read = readCueSheet(bytes);
        if (c.verdict == 0) {
            ASSERT_TRUE(read.sheet) << read.refusal.line << ": " << read.refusal.message;
            // A sheet that reads must also hold at least one track, so an empty result does not
            // count as a success.
            EXPECT_FALSE(read.sheet->tracks.empty());
        } else {
            EXPECT_FALSE(read.sheet);
            EXPECT_EQ(int(read.refusal.line), c.verdict < 0 ? 0 : c.verdict);
            EXPECT_FALSE(read.refusal.message.empty());
        }
    }
}

TEST(CueSheetReaderTest, EveryCommandOfARippersSheet) {
    // The sheet mixes the forms the reader has to take: CR LF line ends, indented commands, a
    // command in lower case, and values with and without quotes. The gain line has no field
    // checked below, but it must not cause a refusal.
    const CueRead read = readCueSheet(
        "REM GENRE \"Chamber Music\"\r\n"
        "REM DATE 1999\r\n"
        "REM DISCID 8A0B5C0D\r\n"
        "REM COMMENT \"ExactAudioCopy v1.6\"\r\n"
        "REM REPLAYGAIN_ALBUM_GAIN -6.20 dB\r\n"
        "CATALOG 0724355611725\r\n"
        "performer \"The Quartet\"\r\n"
        "TITLE \"Late Quartets\"\r\n"
        "SONGWRITER \"L. v. B.\"\r\n"
        "FILE \"Late Quartets.flac\" WAVE\r\n"
        "  TRACK 01 AUDIO\r\n"
        "    TITLE \"Allegro\"\r\n"
        "    PERFORMER \"First Violin\"\r\n"
        "    SONGWRITER Someone Else\r\n"
        "    ISRC DEA129900001\r\n"
        "    FLAGS DCP PRE\r\n"
        "    INDEX 01 00:00:00\r\n"
        "  TRACK 02 MODE1/2352\r\n"
        "    INDEX 01 04:00:00\r\n"
        "  TRACK 03 AUDIO\r\n"
        "    TITLE Adagio\r\n"
        "    PREGAP 00:02:00\r\n"
        "    INDEX 00 08:00:00\r\n"
        "    INDEX 01 08:02:10\r\n"
        "    INDEX 02 09:00:00\r\n"
        "    POSTGAP 00:01:00\r\n"
        "FILE Bonus Track.wav WAVE\r\n"
        "  TRACK 04 CDG\r\n"
        "    INDEX 01 00:00:00\r\n");
    ASSERT_TRUE(read.sheet) << read.refusal.line << ": " << read.refusal.message;
    const CueSheet& s = *read.sheet;
    // The values come back without their quotes. TITLE, PERFORMER and SONGWRITER fill the album's
    // fields here because they stand before the first TRACK; the same commands after a TRACK fill
    // that track's.
    EXPECT_EQ(s.genre, "Chamber Music");
    EXPECT_EQ(s.date, "1999");
    EXPECT_EQ(s.discId, "8A0B5C0D");
    EXPECT_EQ(s.comment, "ExactAudioCopy v1.6");
    EXPECT_EQ(s.catalog, "0724355611725");
    EXPECT_EQ(s.performer, "The Quartet");
    EXPECT_EQ(s.title, "Late Quartets");
    EXPECT_EQ(s.songwriter, "L. v. B.");
    // The FILE of only a track that is not audio is left out with it.
    ASSERT_EQ(s.files.size(), 1u);
    EXPECT_EQ(s.files[0].name, "Late Quartets.flac");
    EXPECT_EQ(s.files[0].type, "WAVE");
    // Tracks that are not audio are no reason to refuse the sheet. They are named in one text with
    // their number and type, in the order of the sheet.
    EXPECT_EQ(s.leftOut, "track 2 (MODE1/2352), track 4 (CDG)");
    ASSERT_EQ(s.tracks.size(), 2u);
    const CueTrack& one = s.tracks[0];
    EXPECT_EQ(one.number, 1u);
    EXPECT_EQ(one.title, "Allegro");
    EXPECT_EQ(one.performer, "First Violin");
    EXPECT_EQ(one.songwriter, "Someone Else");
    EXPECT_EQ(one.isrc, "DEA129900001");
    EXPECT_EQ(one.flags, "DCP PRE");
    // Track 3 is the second entry, since track 2 was left out: tracks keep the number from the
    // sheet, whatever their place in the list.
    const CueTrack& three = s.tracks[1];
    EXPECT_EQ(three.number, 3u);
    // The line of the TRACK command, counted from 1 over the whole sheet, REM lines included.
    EXPECT_EQ(three.line, 20u);
    EXPECT_EQ(three.title, "Adagio");
    // Gaps are held in cue frames: 00:02:00 is 2 * 75 = 150, and the postgap of one second is 75.
    EXPECT_EQ(three.pregap, 150u);
    EXPECT_EQ(three.postgap, 75u);
    ASSERT_EQ(three.indexes.size(), 3u);
    // Positions are cue frames too, counted from the start of the file: 08:00:00 is 36000 and
    // 08:02:10 is 482 * 75 + 10 = 36160.
    EXPECT_EQ(three.index(0)->position, 8u * 60 * 75);
    EXPECT_EQ(three.index(1)->position, (8u * 60 + 2) * 75 + 10);
    EXPECT_EQ(three.index(2)->line, 25u);
}

TEST(CueSheetReaderTest, AFileNamedWithoutQuotesKeepsItsSpaces) {
    // Without quotes the last word is the type and what stands before it is the name. The three
    // spaces before WAVE are dropped, while the two inside the name stay. Single digits for the
    // track, the index and the minutes are accepted as well.
    const CueRead read =
        readCueSheet("FILE My  Album.wav   WAVE\nTRACK 1 AUDIO\nINDEX 1 0:00:00\n");
    ASSERT_TRUE(read.sheet);
    EXPECT_EQ(read.sheet->files[0].name, "My  Album.wav");
}

TEST(CueSheetReaderTest, RefusalsNameTheLineAndSayWhy) {
    const std::string head = "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    struct Case {
        const char* name;
        std::string sheet;
        uint32_t line;
        std::string message;
    };
    // A track without INDEX 01 is refused at its own TRACK line, 4, though the lack shows only at
    // the next TRACK or at the end. In the first case 00:59:74 is cue frame 4499, one before
    // 01:00:00 at 4500. The long line passes its limit by the 12 bytes of its command, the big
    // sheet by the length of the head. The case that is not text gives its length, 3, because a
    // plain literal would end at the leading zero byte.
    const Case cases[] = {
        {"an index back in time",
         head + "  TRACK 02 AUDIO\n    INDEX 00 01:00:00\n"
                "    INDEX 01 00:59:74\n",
         6, cueIndexBackwardsText("INDEX 01", "00:59:74", "01:00:00")},
        {"a track without INDEX 01",
         head + "  TRACK 02 AUDIO\n    INDEX 00 01:00:00\n"
                "  TRACK 03 AUDIO\n    INDEX 01 02:00:00\n",
         4, cueTrackWithoutStartText(2)},
        {"the last track without INDEX 01", head + "  TRACK 02 AUDIO\n", 4,
         cueTrackWithoutStartText(2)},
        {"a track number twice", head + "  TRACK 01 AUDIO\n    INDEX 01 01:00:00\n", 4,
         cueTrackOrderText(1, 1)},
        {"a track number going down",
         head + "  TRACK 03 AUDIO\n    INDEX 01 01:00:00\n"
                "  TRACK 02 AUDIO\n    INDEX 01 02:00:00\n",
         6, cueTrackOrderText(2, 3)},
        {"a track before any file", "TRACK 01 AUDIO\n", 1, kMsgCueTrackBeforeFile},
        {"seconds past 59", head + "  TRACK 02 AUDIO\n    INDEX 01 01:60:00\n", 5,
         kMsgCueIndexSyntax},
        {"frames past 74", head + "  TRACK 02 AUDIO\n    INDEX 01 01:00:75\n", 5,
         kMsgCueIndexSyntax},
        {"a PREGAP after the index", head + "    PREGAP 00:02:00\n", 4, kMsgCueGapPlace},
        {"a POSTGAP without its time", head + "    POSTGAP\n", 4,
         "POSTGAP needs a time mm:ss:ff, as in POSTGAP 00:02:00."},
        {"no audio track", "FILE \"a.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n",
         0, kMsgCueNoTracks},
        {"a line too long", head + "REM COMMENT " + std::string(kCueLineMaxBytes, 'x') + "\n", 4,
         kMsgCueLineTooLong},
        {"a sheet too big", head + std::string(kCueSheetMaxBytes, ' '), 0, kMsgCueTooBig},
        {"not text", head + std::string("\0\x01\x02", 3), 0, kMsgCueNotText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CueRead read = readCueSheet(c.sheet);
        // Both sides are checked: no sheet comes back with a refusal, and the message must match
        // to the letter.
        EXPECT_FALSE(read.sheet);
        EXPECT_EQ(read.refusal.line, c.line);
        EXPECT_EQ(read.refusal.message, c.message);
    }
}

// Track n starts n seconds into the file, so the positions rise and the order checks have nothing
// to refuse. Each track takes two lines after the head and the FILE line, and the head must end in
// a newline.
std::string sheetOfTracks(uint32_t count, const std::string& head) {
    std::string sheet = head + "FILE \"long.wav\" WAVE\n";
    for (uint32_t n = 1; n <= count; ++n) {
        sheet += "TRACK " + std::to_string(n) + " AUDIO\nINDEX 01 " +
                 cueTimeText(uint64_t{n} * 75) + "\n";
    }
    return sheet;
}

TEST(CueSheetReaderTest, NinetyNineTracksOnACdAndNoLimitOtherwise) {
    EXPECT_TRUE(readCueSheet(sheetOfTracks(99, "CATALOG 0724355611725\n")).sheet);
    // The REM DISCID line marks the sheet as a CD's, where a hundredth track is too many. The 1500
    // tracks further down carry only a comment and read in full.
    const CueRead cd = readCueSheet(sheetOfTracks(100, "REM DISCID 8A0B5C0D\n"));
    EXPECT_FALSE(cd.sheet);
    EXPECT_EQ(cd.refusal.line, 2u + 2 * 99 + 1);
    EXPECT_EQ(cd.refusal.message, kMsgCueTooManyCdTracks);
    const CueRead longer = readCueSheet(sheetOfTracks(1500, "REM COMMENT a concert\n"));
    ASSERT_TRUE(longer.sheet);
    EXPECT_EQ(longer.sheet->tracks.size(), 1500u);
    EXPECT_EQ(longer.sheet->tracks.back().number, 1500u);
}

TEST(CueSheetReaderTest, TitlesInEachEncodingRippersWrite) {
    // The title every case must come to, whatever its encoding: an accented e, a dash and curly
    // quotes. A hex escape takes in all the hex digits that follow it, so the letter after one
    // must not be 0-9 or A-F, as the L of Live is not.
    const std::string utf8Title = "Caf\xC3\xA9 \xE2\x80\x94 \xE2\x80\x9CLive\xE2\x80\x9D";
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Built byte by byte, so that the order does not depend on the machine: first the mark FF FE,
    // then the low byte of each unit before the high one. The dash, U+2014, becomes 14 20.
    std::string utf16le = "\xFF\xFE";
    for (char16_t unit : std::u16string(u"TITLE \"Caf\u00E9 \u2014 \u201CLive\u201D\"\n")) {
        utf16le += char(unit & 0xFF);
        utf16le += char(unit >> 8);
    }
    const Case cases[] = {
        {"UTF-8", "TITLE \"" + utf8Title + "\"\n"},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBFTITLE \"" + utf8Title + "\"\n"},
        {"Windows-1252", "TITLE \"Caf\xE9 \x97 \x93Live\x94\"\r\n"},
        {"UTF-16 with a byte-order mark", utf16le},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A sheet has a single encoding, so the lines added after the title must match it. They
        // are plain ASCII, which has the same bytes in UTF-8 and Windows-1252; only UTF-16 needs
        // them widened.
        const bool wide = c.bytes == utf16le;
        auto tail = std::string("FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
        if (wide) {
            std::string widened;
            for (char ch : tail) {
                // An ASCII character in little-endian UTF-16 is its own byte followed by zero: F
                // becomes 46 00.
                widened += ch;
                widened += '\0';
            }
            tail = widened;
        }
        const CueRead read = readCueSheet(c.bytes + tail);
        ASSERT_TRUE(read.sheet && !read.sheet->tracks.empty()) << read.refusal.message;
        EXPECT_EQ(read.sheet->title, utf8Title);
    }
}

TEST(CueSheetReaderTest, TheTextOfASheetIsToldFromBinary) {
    // Tabs, line ends and a closing 1A, the old DOS end-of-file mark, count as text and come
    // through unchanged.
    EXPECT_EQ(cueTextAsUtf8("a\tb\r\nc\x1A"), "a\tb\r\nc\x1A");
    // The length is given because the literal holds zero bytes, which would otherwise cut it to
    // RIFF, plain text. Zero bytes without a UTF-16 mark make it binary.
    EXPECT_FALSE(cueTextAsUtf8(std::string("RIFF\0\0\0\0WAVE", 12)));
    EXPECT_FALSE(cueTextAsUtf8(std::string("\xFF\xFE\x00\xD8", 4)));  // a lone surrogate
    // An overlong form is not UTF-8: read as Windows-1252.
    EXPECT_EQ(cueTextAsUtf8("\xC0\xAF"), "\xC3\x80\xC2\xAF");
}

}  // namespace
}  // namespace morvane::test
