#pragma once

#include <cstddef>
#include <string>

namespace morvane {

// Texts are UTF-8 here, while the window's edit fields count their limits in
// UTF-16 code units. These count the same way, so a path or a coefficient fits
// a limit here exactly when it would fit the window's field.
size_t fieldLength(const std::string& text);

// `text` cut to at most `limit` units, never inside a character.
std::string fitField(const std::string& text, size_t limit);

}  // namespace morvane
