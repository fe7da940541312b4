#pragma once

#include <optional>
#include <string>

namespace morvane {

// A cue sheet's bytes as UTF-8 text. Rippers write UTF-8, with or without a
// byte-order mark, or on Western Windows systems the ANSI code page,
// Windows-1252; some write UTF-16 with a byte-order mark. Bytes that are not
// valid UTF-8 (and carry no UTF-16 mark) are read as Windows-1252. Nothing
// when the bytes are not text: a control character other than tab, line
// feed, carriage return and a DOS end-of-file mark, or a UTF-16 sheet that
// does not decode.
std::optional<std::string> cueTextAsUtf8(const std::string& bytes);

}  // namespace morvane
