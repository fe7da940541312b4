// The progress line as it is made for a terminal's width, and as the writer
// draws it over the line before: in columns, not bytes.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/ConsoleWriter.h"
#include "cli/ProgressLine.h"
#include "cli/TextColumns.h"

namespace morvane::cli {
namespace {

const std::string kEllipsis = "\xE2\x80\xA6";

TEST(TextColumns, CountsCharactersAndTheWideOnesTwice) {
    EXPECT_EQ(textColumns("abc.wav"), 7u);
    EXPECT_EQ(textColumns("Ñandú"), 5u);        // 7 bytes
    EXPECT_EQ(textColumns("日本語"), 6u);       // 9 bytes
    EXPECT_EQ(textColumns("e\xCC\x81"), 1u);    // e and a combining acute
    EXPECT_EQ(textColumns("caf\xE9.wav"), 8u);  // a Latin-1 byte: one column
    EXPECT_EQ(textColumns("\xE6\x97"), 2u);     // a cut character: its bytes
}

TEST(TextColumns, ANameShortenedInTheMiddleKeepsItsStartAndItsEnd) {
    struct Case {
        std::string name;
        size_t columns;
        std::string shortened;
    };
    const Case cases[] = {
        {"short.wav", 20, "short.wav"},
        {"0123456789abcdefghij.wav", 12, "012345" + kEllipsis + "j.wav"},
        {"0123456789abcdefghij.wav", 11, "01234" + kEllipsis + "j.wav"},
        // Cut between characters, never inside one.
        {"ÑÑÑÑÑÑÑÑÑÑÑÑ.wav", 9, "ÑÑÑÑ" + kEllipsis + ".wav"},
        // A wide character that would overrun is left out whole.
        {"日本語の曲名.wav", 8, "日本" + kEllipsis + "wav"},
        {"日本語の曲名.wav", 7, "日" + kEllipsis + ".wav"},
        {"abcdef", 1, "a"},
    };
    for (const Case& c : cases) {
        const std::string got = shortenInMiddle(c.name, c.columns, kEllipsis);
        EXPECT_EQ(got, c.shortened) << c.name << " in " << c.columns;
        EXPECT_LE(textColumns(got), c.columns) << c.name;
    }
    // Three dots, as the Windows console shows, take their three columns.
    EXPECT_EQ(shortenInMiddle("0123456789abcdefghij.wav", 12, "..."), "01234....wav");
}

TEST(ProgressLine, FitsItsColumnsGivingUpTheBarBeforeTheName) {
    ProgressParts p;
    p.done = 1;
    p.span = 2;
    p.timeText = "00:03:12";
    p.name = "01 - A Song Whose Name Goes On And On.flac";  // 42 columns
    struct Case {
        size_t columns;
        bool paused;
        std::string line;
    };
    const Case cases[] = {
        // Room for all: the whole bar and the whole name.
        {100, false, "[" + std::string(20, '#') + std::string(20, '.') + "] 00:03:12 " + p.name},
        // The bar narrows first.
        {79, false, "[" + std::string(12, '#') + std::string(13, '.') + "] 00:03:12 " + p.name},
        // Then the name is shortened in the middle, beside the narrowest bar.
        {39, false, "[#####.....] 00:03:12 01 - A S" + kEllipsis + " On.flac"},
        // Then the bar goes, and the name keeps what room is left.
        {39, true, "00:03:12 01 - A Song" + kEllipsis + "And On.flac paused"},
        {30, true, "00:03:12 01 - A " + kEllipsis + "n.flac paused"},
        // Then the name goes; narrower than the time, what fits.
        {15, true, "00:03:12 paused"},
        {5, false, "00:03"},
    };
    for (const Case& c : cases) {
        p.paused = c.paused;
        const std::string line = progressLine(p, c.columns, kEllipsis);
        EXPECT_EQ(line, c.line) << c.columns;
        EXPECT_LE(textColumns(line), c.columns) << line;
    }
}

// What the writer wrote to a file, once it has gone.
template <typename Draw>
std::string written(Draw draw) {
    std::FILE* out = std::tmpfile();
    {
        ConsoleWriter writer(out);
        draw(writer);
    }
    std::rewind(out);
    std::string text;
    for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) {
        text += static_cast<char>(c);
    }
    std::fclose(out);
    return text;
}

TEST(ConsoleWriterLine, WhatIsLeftOfALongerLineIsBlankedByColumnsWithinTheRoom) {
    // A UTF-8 line of 4 columns in 8 bytes: a line of 1 blanks 3 columns.
    EXPECT_EQ(written([](ConsoleWriter& w) {
                  w.progress("ÄÄÄÄ", 39);
                  w.flush();
                  w.progress("A", 39);
              }),
              "\rÄÄÄÄ\rA   \b\b\b");
    // Made narrower: the blanks stop at the new room, and wrap nowhere.
    EXPECT_EQ(written([](ConsoleWriter& w) {
                  w.progress(std::string(30, 'x'), 79);
                  w.flush();
                  w.progress("y", 9);
              }),
              "\r" + std::string(30, 'x') + "\ry" + std::string(8, ' ') + std::string(8, '\b'));
}

}  // namespace
}  // namespace morvane::cli
