#pragma once

namespace morvane {

// The value of one hexadecimal digit, either case, or -1 for any other
// character. Board ids and coefficient fields are both typed in hex.
inline int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace morvane
