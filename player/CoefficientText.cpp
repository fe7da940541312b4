#include "player/CoefficientText.h"
#include "base/HexDigit.h"

namespace morvane {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

struct Scan {
    uint32_t value = 0;
    bool digits = false;  // at least one hexadecimal digit was taken
    size_t end = 0;       // index after the last digit taken
};

Scan scan(const std::string& text) {
    Scan out;
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // "0x" counts as a prefix only when a hex digit follows; otherwise the 0
    // alone is the number.
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        hexDigit(text[i + 2]) >= 0) {
        i += 2;
    }
    uint64_t value = 0;
    bool overflow = false;
    for (; i < text.size() && hexDigit(text[i]) >= 0; ++i) {
        out.digits = true;
        value = value * 16 + static_cast<uint64_t>(hexDigit(text[i]));
        if (value > 0xFFFFFFFFu) {
            overflow = true;
            value = 0xFFFFFFFFu;
        }
    }
    out.end = i;
    if (overflow) {
        out.value = 0xFFFFFFFFu;  // strtoul gives ULONG_MAX, sign or not
        return out;
    }
    const uint32_t v = static_cast<uint32_t>(value);
    out.value = negative ? static_cast<uint32_t>(0u - v) : v;
    return out;
}

}  // namespace

uint32_t coefficientValue(const std::string& text) {
    return scan(text).value;
}

bool coefficientHasTrailingText(const std::string& text) {
    const Scan s = scan(text);
    return s.digits && s.end < text.size();
}

}  // namespace morvane
