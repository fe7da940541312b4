/*
 * Splits seconds into hours, minutes and seconds: 3725 gives "01:02:05", and hours past 99 take
 * more digits.
 */
#include "player/TimeText.h"

#include <cstdio>

namespace morvane {

std::string timeTextOfSeconds(uint32_t totalSeconds) {
    char text[40];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", static_cast<unsigned>(totalSeconds / 3600),
                  static_cast<unsigned>((totalSeconds % 3600) / 60),
                  static_cast<unsigned>(totalSeconds % 60));
    return text;
}

}  // namespace morvane
