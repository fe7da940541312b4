#pragma once

#include <chrono>

namespace morvane {

// The worker's waits on the board run to a deadline on the steady clock,
// each step of them asking the USB layer for whole milliseconds.
using WaitClock = std::chrono::steady_clock;

// The whole milliseconds left until `deadline`; 0 once it has passed.
inline unsigned msLeft(WaitClock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - WaitClock::now()).count();
    return left > 0 ? static_cast<unsigned>(left) : 0;
}

}  // namespace morvane
