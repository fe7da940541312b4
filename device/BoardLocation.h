#pragma once

#include <cstdint>
#include <string>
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

// The port path as the board's texts give it: "1.4", or "" when the bus
// gives none.
inline std::string portPathText(const std::vector<uint8_t>& ports) {
    std::string out;
    for (size_t i = 0; i < ports.size(); ++i) {
        out += (i == 0 ? "" : ".") + std::to_string(ports[i]);
    }
    return out;
}

}  // namespace morvane
