/*
 * Turns libusb's device list into known boards in bus order. findBoards filters the list through
 * readKnownBoardLocation and takes a reference of its own on each board it keeps, so the list can
 * be freed before the result is returned. UnrefDevice gives that reference back when a FoundBoard
 * goes.
 */
#include "device/BoardLocationLibusb.h"

#include <libusb.h>

#include <algorithm>
#include <new>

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
    // Zero (a root hub) or a negative error code leaves the path empty, and the board still
    // counts.
    if (depth > 0) {
        path.assign(ports, ports + depth);
    }
    // Storing the path was the last step that could throw, so `location` is filled whole or not at
    // all.
    location.id = id;
    location.bus = libusb_get_bus_number(device);
    location.address = libusb_get_device_address(device);
    location.ports = std::move(path);
    location.speed = readLinkSpeed(device);
    return true;
}

void UnrefDevice::operator()(libusb_device* device) const {
    libusb_unref_device(device);
}

std::vector<FoundBoard> findBoards(libusb_context* context) {
    std::vector<FoundBoard> found;
    if (context == nullptr) {
        return found;
    }
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    if (count < 0) {
        // A lack of memory is thrown; other listing errors give the same empty result as a bus
        // with no boards.
        if (count == LIBUSB_ERROR_NO_MEM) {
            throw std::bad_alloc();
        }
        return found;
    }
    try {
        const std::vector<BoardId> known = knownBoardIds();
        found.reserve(static_cast<size_t>(count));
        for (ssize_t i = 0; i < count; ++i) {
            BoardLocation location;
            if (readKnownBoardLocation(list[i], known, location)) {
                found.push_back(FoundBoard{std::move(location), {libusb_ref_device(list[i]), {}}});
            }
        }
    } catch (const std::bad_alloc&) {
        // Drops the references taken so far, before the list gives up its own.
        found.clear();
        libusb_free_device_list(list, 1);
        throw;
    }
    // The 1 also drops the list's reference on each device, which frees those not kept.
    libusb_free_device_list(list, 1);
    // Ports compare as numbers, one by one: on one bus, 1.4 comes before 1.10, and both before 2.
    std::sort(found.begin(), found.end(), [](const FoundBoard& a, const FoundBoard& b) {
        return inBusOrder(a.location, b.location);
    });
    return found;
}

}  // namespace morvane
