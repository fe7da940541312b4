/*
 * Models a terminal's cursor to count wraps, rows and the widest row of a program's output. feed()
 * handles carriage return, line feed and backspace, skips other control bytes, and decodes the
 * rest as UTF-8, passing each character's width to put(), which moves the cursor and wraps. No
 * partial character is kept between calls, so a chunk must end on a character boundary.
 */
#include "tests/cli/TerminalScreen.h"

#include <algorithm>
#include <cstdint>

namespace morvane::test {

namespace {

// Kept apart from the program's own count, so that the two are not wrong
// together: CJK and the full-width forms take two columns, combining marks
// none.
size_t widthOf(uint32_t c) {
    if (c >= 0x0300 && c <= 0x036F) {
        return 0;
    }
    const bool wide = (c >= 0x3000 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3) ||
                      (c >= 0xFF00 && c <= 0xFF60);
    return wide ? 2 : 1;
}

}  // namespace

void TerminalScreen::feed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        if (b == '\r') {
            column_ = 0;
            waitingWrap_ = false;
            ++i;
        } else if (b == '\n') {
            // column_ stays as it is: a bare line feed moves down without returning to the left
            // edge.
            ++rows_;
            rowWidest_ = 0;
            waitingWrap_ = false;
            ++i;
        } else if (b == '\b') {
            column_ = column_ > 0 ? column_ - 1 : 0;
            waitingWrap_ = false;
            ++i;
        } else if (b < 0x20) {
            ++i;
        } else {
            const size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            // The mask keeps the lead byte's payload bits. For E4 B8 AD, n is 3 and the mask 0x0F,
            // giving 4, then 0x138, then 0x4E2D, which is two columns wide.
            uint32_t c = n == 1 ? b : b & (0x3F >> (n - 1));
            for (size_t k = 1; k < n && i + k < bytes.size(); ++k) {
                c = (c << 6) | (static_cast<uint8_t>(bytes[i + k]) & 0x3F);
            }
            put(widthOf(c));
            i += n;
        }
    }
}

void TerminalScreen::put(size_t width) {
    if (width == 0) {
        return;
    }
    // A wide character never straddles the edge: at column 79 of 80, 79 + 2 exceeds 80, so it
    // wraps first.
    if (waitingWrap_ || column_ + width > columns_) {
        ++wraps_;
        ++rows_;
        column_ = 0;
        rowWidest_ = 0;
        waitingWrap_ = false;
    }
    column_ += width;
    rowWidest_ = std::max(rowWidest_, column_);
    widest_ = std::max(widest_, rowWidest_);
    // Filling column 80 of 80 parks the cursor at 79; the wrap is counted when another character
    // with width follows.
    if (column_ >= columns_) {
        column_ = columns_ - 1;
        waitingWrap_ = true;
    }
}

void TerminalScreen::resize(size_t columns) {
    columns_ = columns;
    // `columns` must be at least 1, or the subtraction would underflow.
    column_ = std::min(column_, columns - 1);
    waitingWrap_ = false;
    widest_ = 0;  // what follows is measured against the new width
    rowWidest_ = 0;
}

}  // namespace morvane::test
