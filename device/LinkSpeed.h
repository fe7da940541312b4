#pragma once

#include <cstdint>
#include <string>

#include "base/BoardFrame.h"

namespace morvane {

// How fast the board's link to the host runs, as the USB stack reports it.
// Super stands for 5 Gbit/s and every faster link.
enum class LinkSpeed { Unknown, Low, Full, High, Super };

// What a full-speed link carries of a bulk stream in practice. Bulk gets at
// most 19 packets of 64 bytes into each 1 ms frame, and less once control
// requests and the other devices on the bus have had their share.
inline constexpr uint32_t kFullSpeedBulkBytesPerSecond = 1000000;
static_assert(kFullSpeedBulkBytesPerSecond < 19 * 64 * 1000, "below the frames' bulk share");
// Low speed has no bulk transfers in the standard; its whole bit rate is
// 1.5 Mbit/s, less than the slowest rate needs.
inline constexpr uint32_t kLowSpeedBulkBytesPerSecond = 1500000 / 8;
static_assert(kLowSpeedBulkBytesPerSecond < 44100 * kBytesPerFrame, "too slow for 44.1k");

// Whether a stream of `bytesPerSecond` fits the link. A link at high speed or
// faster carries every rate; so does one whose speed is not known, since
// nothing says otherwise.
inline constexpr bool linkCarries(LinkSpeed speed, uint32_t bytesPerSecond) {
    switch (speed) {
        case LinkSpeed::Low:
            return bytesPerSecond <= kLowSpeedBulkBytesPerSecond;
        case LinkSpeed::Full:
            return bytesPerSecond <= kFullSpeedBulkBytesPerSecond;
        case LinkSpeed::Unknown:
        case LinkSpeed::High:
        case LinkSpeed::Super:
            break;
    }
    return true;
}

// Slower than high speed: the status line says so.
inline constexpr bool belowHighSpeed(LinkSpeed speed) {
    return speed == LinkSpeed::Low || speed == LinkSpeed::Full;
}

// "full speed"; "" when the speed is not known.
const char* linkSpeedName(LinkSpeed speed);
// "full speed (12 Mbit/s)"; "" when the speed is not known.
std::string linkSpeedText(LinkSpeed speed);

}  // namespace morvane
