#pragma once

#include <cstdint>
#include <tuple>
#include <vector>

#include "device/KnownBoards.h"
#include "device/LinkSpeed.h"

namespace morvane {

// Where a known board sits on the bus: what the bus enumeration tells without
// opening the device.
struct BoardLocation {
    BoardId id;
    uint8_t bus = 0;
    uint8_t address = 0;
    std::vector<uint8_t> ports;  // port numbers from the root hub down
    LinkSpeed speed = LinkSpeed::Unknown;
};

// The order boards are numbered in: bus, then port path, so numbers stay put
// while the same boards are plugged; the address only parts boards the bus
// gives no port path.
inline bool inBusOrder(const BoardLocation& a, const BoardLocation& b) {
    return std::tie(a.bus, a.ports, a.address) < std::tie(b.bus, b.ports, b.address);
}

}  // namespace morvane
