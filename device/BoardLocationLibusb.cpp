#include "device/BoardLocationLibusb.h"

#include <libusb.h>

#include <algorithm>

namespace morvane {

LinkSpeed readLinkSpeed(libusb_device* device) {
    switch (libusb_get_device_speed(device)) {
        case LIBUSB_SPEED_UNKNOWN:
            return LinkSpeed::Unknown;
        case LIBUSB_SPEED_LOW:
            return LinkSpeed::Low;
        case LIBUSB_SPEED_FULL:
            return LinkSpeed::Full;
        case LIBUSB_SPEED_HIGH:
            return LinkSpeed::High;
        default:
            return LinkSpeed::Super;  // 5 Gbit/s and the faster ones
    }
}

bool readKnownBoardLocation(libusb_device* device, const std::vector<BoardId>& known,
                            BoardLocation& location) {
    // libusb keeps the device descriptor from the enumeration; reading it
    // sends nothing to the device.
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(device, &descriptor) != 0) {
        return false;
    }
    const BoardId id{descriptor.idVendor, descriptor.idProduct};
    if (std::find(known.begin(), known.end(), id) == known.end()) {
        return false;
    }
    uint8_t ports[8];
    const int depth = libusb_get_port_numbers(device, ports, sizeof ports);
    std::vector<uint8_t> path;
    if (depth > 0) {
        path.assign(ports, ports + depth);
    }
    location.id = id;
    location.bus = libusb_get_bus_number(device);
    location.address = libusb_get_device_address(device);
    location.ports = std::move(path);
    location.speed = readLinkSpeed(device);
    return true;
}

}  // namespace morvane
