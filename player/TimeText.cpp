#include "player/TimeText.h"

#include <cstdio>

namespace morvane {

std::string timeText(uint32_t hours, uint32_t minutes, uint32_t seconds) {
    char text[40];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", static_cast<unsigned>(hours),
                  static_cast<unsigned>(minutes), static_cast<unsigned>(seconds));
    return text;
}

std::string timeTextOfSeconds(uint32_t totalSeconds) {
    return timeText(totalSeconds / 3600, (totalSeconds % 3600) / 60, totalSeconds % 60);
}

}  // namespace morvane
