/*
 * Measures and cuts UTF-8 text by terminal columns rather than bytes. The measuring and cutting
 * loops step through the text with one decoder, glyphAt, so they agree on where characters begin
 * and how wide they are. Shortening builds on both: it measures, cuts a head from the front, then
 * walks the decoded characters backwards for a tail.
 */
#include "cli/TextColumns.h"

#include <cstdint>
#include <vector>

namespace morvane::cli {

namespace {

// One character of UTF-8 text: where it starts, its bytes, its columns.
struct Glyph {
    size_t at = 0;
    size_t bytes = 1;
    size_t columns = 1;
};

// Anything outside the listed ranges counts as one column, control characters such as tab
// included.
size_t columnsOf(uint32_t c) {
    const bool combining = (c >= 0x0300 && c <= 0x036F) || (c >= 0x200B && c <= 0x200F) ||
                           (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x20D0 && c <= 0x20FF);
    if (combining) {
        return 0;
    }
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
                      (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

// The character that starts at `at`; a stray or cut byte is one of its own.
Glyph glyphAt(const std::string& text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    size_t bytes = lead < 0x80                   ? 1
                   : lead >= 0xF0 && lead < 0xF8 ? 4
                   : lead >= 0xE0                ? 3
                   : lead >= 0xC2                ? 2
                                                 : 0;
    // Zero marks a continuation byte, 0xC0 or 0xC1 in lead position. The size test must precede
    // the loop below, which would otherwise read past a sequence cut off by the end.
    if (bytes == 0 || at + bytes > text.size()) {
        return Glyph{at, 1, 1};
    }
    // The mask keeps the lead's payload bits: for E2 80 A6 it is 0x0F, leaving 2, and the loop
    // builds 0x2026.
    uint32_t c = bytes == 1 ? lead : lead & (0x3F >> (bytes - 1));
    for (size_t i = 1; i < bytes; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return Glyph{at, 1, 1};
        }
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    return Glyph{at, bytes, columnsOf(c)};
}

std::vector<Glyph> glyphsOf(const std::string& text) {
    std::vector<Glyph> glyphs;
    // Every glyph has at least one byte, so the walk ends.
    for (size_t at = 0; at < text.size(); at += glyphs.back().bytes) {
        glyphs.push_back(glyphAt(text, at));
    }
    return glyphs;
}

}  // namespace

size_t textColumns(const std::string& text) {
    size_t columns = 0;
    for (size_t at = 0; at < text.size();) {
        const Glyph g = glyphAt(text, at);
        columns += g.columns;
        at += g.bytes;
    }
    return columns;
}

std::string cutToColumns(const std::string& text, size_t columns) {
    size_t used = 0;
    size_t at = 0;
    while (at < text.size()) {
        const Glyph g = glyphAt(text, at);
        // A wide character that would straddle the limit is left out, so the result may be a
        // column short; zero-width marks after the last fitting character still go in.
        if (used + g.columns > columns) {
            break;
        }
        used += g.columns;
        at += g.bytes;
    }
    return text.substr(0, at);
}

const char* consoleEllipsis() {
#ifdef _WIN32
    return "...";  // the console's code page is not UTF-8 there
#else
    return "\xE2\x80\xA6";  // U+2026
#endif
}

std::string shortenInMiddle(const std::string& text, size_t columns, const std::string& ellipsis) {
    if (textColumns(text) <= columns) {
        return text;
    }
    const size_t ellipsisColumns = textColumns(ellipsis);
    if (columns <= ellipsisColumns) {
        return cutToColumns(text, columns);
    }
    // The start gets the odd column: it is read first.
    const size_t room = columns - ellipsisColumns;
    // With 6 columns and a one-column ellipsis, room is 5: "abcdefghij" gives head "abc" and tail
    // "ij".
    const std::string head = cutToColumns(text, room - room / 2);
    const std::vector<Glyph> glyphs = glyphsOf(text);
    size_t tailAt = text.size();
    size_t tailColumns = 0;
    for (auto g = glyphs.rbegin(); g != glyphs.rend(); ++g) {
        // The tail may use columns the head left unfilled. The head is a prefix of the text, so
        // its size is the byte offset the tail must not cross.
        if (tailColumns + g->columns > room - textColumns(head) || g->at < head.size()) {
            break;
        }
        tailColumns += g->columns;
        tailAt = g->at;
    }
    return head + ellipsis + text.substr(tailAt);
}

}  // namespace morvane::cli
