/*
 * Holds the sheets as a table of named texts and copies each, in table order, into a vector of
 * bytes. The texts differ in encoding and line ends, so they go out byte for byte.
 */
#include "tests/fuzz/CueSeeds.h"

namespace morvane::test {

std::vector<std::pair<std::string, std::vector<uint8_t>>> cueSeeds() {
    // The text is a std::string because the UTF-16 sheet has NULs in it: its length of 20 (a
    // 2-byte mark, then 9 characters of 2) keeps it whole. The mark is a literal of its own, or
    // \xFE would take the F after it as another hex digit. In "backwards", 00:09:74 is frame 749
    // at 75 a second, one before 00:10:00 at 750.
    const std::pair<const char*, std::string> sheets[] = {
        {"image",
         "REM GENRE Rock\nREM DATE 1999\nREM DISCID 8A0B5C0D\nREM COMMENT \"x\"\n"
         "CATALOG 0724355611725\nPERFORMER \"P\"\nTITLE \"T\"\nSONGWRITER S\n"
         "FILE \"image.flac\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"One\"\n    ISRC DEA129900001\n"
         "    FLAGS DCP\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
         "    INDEX 00 04:10:30\n    INDEX 01 04:12:00\n    INDEX 02 05:00:00\n"
         "    POSTGAP 00:01:00\n  TRACK 03 MODE1/2352\n    INDEX 01 07:00:00\n"},
        {"gaps-appended",
         "FILE 1.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n"
         "INDEX 00 03:58:20\nFILE 2.wav WAVE\nINDEX 01 00:00:00\n"},
        {"gaps-prepended",
         "FILE 1.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE 2.wav WAVE\nTRACK 02 AUDIO\n"
         "INDEX 00 00:00:00\nINDEX 01 00:01:74\n"},
        {"hidden-track", "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 00 00:00:00\nINDEX 01 01:00:00\n"},
        {"windows-1252",
         "TITLE \"Caf\xE9\"\r\nFILE a.wav WAVE\r\nTRACK 1 AUDIO\r\nINDEX 1 0:0:0\r\n"},
        {"utf8-bom",
         "\xEF\xBB\xBFTITLE \"Caf\xC3\xA9\"\nFILE a.wav WAVE\nTRACK 1 AUDIO\nINDEX 1 0:0:0\n"},
        {"utf16", std::string("\xFF\xFE"
                              "F\0I\0L\0E\0 \0a\0 \0W\0\n\0",
                              20)},
        {"backwards",
         "FILE a.wav WAVE\nTRACK 1 AUDIO\nINDEX 1 00:10:00\nTRACK 2 AUDIO\n"
         "INDEX 1 00:09:74\n"},
        {"huge-times", "FILE a.wav WAVE\nTRACK 1 AUDIO\nINDEX 1 9999999:59:74\n"},
        {"unquoted", "FILE My Album.wav WAVE\nTRACK 1 AUDIO\nINDEX 1 0:0:0\n"},
    };
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    for (const auto& [name, text] : sheets) {
        out.emplace_back(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    return out;
}

}  // namespace morvane::test
