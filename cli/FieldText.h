#pragma once

#include <cstddef>
#include <string>

namespace morvane::cli {

// The window's edit fields count their limits in UTF-16 code units; the
// console's "fields" hold UTF-8 and count the same way, so a path or a
// coefficient fits here exactly when it would fit there.
size_t fieldLength(const std::string& text);

// `text` cut to at most `limit` units, never inside a character.
std::string fitField(const std::string& text, size_t limit);

}  // namespace morvane::cli
