#pragma once

#include <cstdint>
#include <string>

namespace morvane {

// "hh:mm:ss" as the time display shows it.
std::string timeText(uint32_t hours, uint32_t minutes, uint32_t seconds);

// The same for a count of seconds.
std::string timeTextOfSeconds(uint32_t totalSeconds);

}  // namespace morvane
