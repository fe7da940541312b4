#pragma once

#include <cstdint>
#include <string>

namespace morvane {

// A count of seconds as the time display shows it: "hh:mm:ss".
std::string timeTextOfSeconds(uint32_t totalSeconds);

}  // namespace morvane
