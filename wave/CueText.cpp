/*
 * Decodes raw bytes to UTF-8, trying encodings from the clearest sign to the weakest: a UTF-16
 * mark, a UTF-8 mark, valid UTF-8, and last Windows-1252, which takes any byte. UTF-16 and
 * Windows-1252 become code points that pass through one encoder, while UTF-8 is only checked and
 * copied. Text from either route then meets the same control-character test, which can refuse
 * bytes that decoded without fault.
 */
#include "wave/CueText.h"

#include <cstdint>

namespace morvane {

namespace {

// Windows-1252's 0x80-0x9F; the five bytes it leaves undefined keep their
// C1 code points, as browsers read them.
constexpr uint16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Does not check `cp`: the callers pass no surrogates and nothing past 0x10FFFF. For example 0xE9
// gives C3 A9.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The length of the valid UTF-8 sequence at `at`, or 0: no overlong forms,
// no surrogates, nothing past U+10FFFF.
size_t utf8SequenceAt(const std::string& s, size_t at) {
    const auto byte = [&](size_t i) { return uint8_t(s[i]); };
    const uint8_t lead = byte(at);
    if (lead < 0x80) {
        return 1;
    }
    size_t length = 0;
    uint32_t cp = 0;
    // C0 and C1 could only start overlong pairs, so they are no leads, and the overlong test below
    // needs just the longer forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07u;
    } else {
        return 0;
    }
    // `at` lies inside the string, so the subtraction cannot wrap, and the loop below stays within
    // the bytes.
    if (s.size() - at < length) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (byte(at + i) & 0x3Fu);
    }
    // The lead byte alone does not settle these: E0 80 80 decodes to 0, and F4 90 80 80 to
    // 0x110000.
    const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        return 0;
    }
    return length;
}

bool isValidUtf8(const std::string& s) {
    for (size_t at = 0; at < s.size();) {
        const size_t length = utf8SequenceAt(s, at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

std::string windows1252AsUtf8(const std::string& s) {
    std::string out;
    out.reserve(s.size() + s.size() / 4);
    for (char c : s) {
        const uint8_t b = uint8_t(c);
        // Outside 0x80-0x9F a Windows-1252 byte equals its code point.
        appendUtf8(out, b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : b);
    }
    return out;
}

// UTF-16 after its byte-order mark; nothing on an odd length or a lone
// surrogate.
std::optional<std::string> utf16AsUtf8(const std::string& s, bool bigEndian) {
    if (s.size() % 2 != 0) {
        return std::nullopt;
    }
    const auto unit = [&](size_t i) {
        const uint32_t a = uint8_t(s[i]), b = uint8_t(s[i + 1]);
        return bigEndian ? (a << 8) | b : (b << 8) | a;
    };
    std::string out;
    // Starts past the two-byte mark; the even length keeps both bytes of each unit in range.
    for (size_t i = 2; i < s.size(); i += 2) {
        uint32_t cp = unit(i);
        if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return std::nullopt;
        }
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 3 >= s.size() || unit(i + 2) < 0xDC00 || unit(i + 2) > 0xDFFF) {
                return std::nullopt;
            }
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step below keeps the
            // low half from being read as a lone surrogate.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        }
        appendUtf8(out, cp);
    }
    return out;
}

// Runs on the UTF-8 result, where bytes of multi-byte characters are 0x80 or more and so cannot
// pass for controls.
bool isText(const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        const uint8_t b = uint8_t(s[i]);
        const bool endOfFileMark = b == 0x1A && i + 1 == s.size();
        if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r' && !endOfFileMark) || b == 0x7F) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<std::string> cueTextAsUtf8(const std::string& bytes) {
    std::optional<std::string> text;
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
        text = utf16AsUtf8(bytes, false);
    } else if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFE && uint8_t(bytes[1]) == 0xFF) {
        text = utf16AsUtf8(bytes, true);
    } else if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 && isValidUtf8(bytes)) {
        text = bytes.substr(3);
    } else if (isValidUtf8(bytes)) {
        text = bytes;
    } else {
        text = windows1252AsUtf8(bytes);
    }
    if (!text || !isText(*text)) {
        return std::nullopt;
    }
    return text;
}

}  // namespace morvane
