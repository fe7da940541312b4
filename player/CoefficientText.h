#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "device/VendorRequests.h"

namespace morvane {

// The coefficient fields' texts at start-up, a0 to b2; morvane-play's
// default too.
inline constexpr std::array<const char*, kCoefficientCount> kDefaultCoefficientTexts = {
    "3FFFFFFF", "00000000", "00000000", "00000000", "00000000"};

// A coefficient field's text as the board gets it: base 16 by the C library's
// strtoul rules (leading blanks, an optional sign, an optional 0x, digits up to
// the first other character; no digits gives 0), reduced to 32 bits the same
// way on every platform, so "-1" is FFFFFFFF even where unsigned long is wider.
uint32_t coefficientValue(const std::string& text);

// True when characters follow the hexadecimal digits that coefficientValue
// takes ("3FFFFFFG", "12 "); they are ignored. A text with no digits at all
// is not such a text.
bool coefficientHasTrailingText(const std::string& text);

}  // namespace morvane
