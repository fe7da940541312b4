#pragma once

#include <cstddef>
#include <string>

namespace morvane::cli {

// How many terminal columns UTF-8 `text` takes: one a character, two for
// the wide characters of East Asian scripts, none for combining marks. A
// byte that is not UTF-8 takes one, as the terminal's replacement does.
// Allocates nothing: the console's writer thread counts with it.
size_t textColumns(const std::string& text);

// The ellipsis this platform's console shows: U+2026, or three dots where
// the console's code page is not UTF-8 (Windows).
const char* consoleEllipsis();

// `text` in at most `columns` columns: as it is when it fits, otherwise its
// start and its end with `ellipsis` between, cut between characters.
std::string shortenInMiddle(const std::string& text, size_t columns,
                            const std::string& ellipsis = consoleEllipsis());

// The start of `text` that fits in `columns` columns, cut between characters.
std::string cutToColumns(const std::string& text, size_t columns);

}  // namespace morvane::cli
