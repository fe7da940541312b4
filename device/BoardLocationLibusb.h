#pragma once

#include <vector>

#include "device/BoardLocation.h"

struct libusb_device;

namespace morvane {

// The speed the device is connected at, as the enumeration found it.
LinkSpeed readLinkSpeed(libusb_device* device);

// Fills `location` and returns true when the device's ids are among `known`;
// false, with `location` untouched, for any other device. Reads only what
// libusb kept from the enumeration: nothing is sent to the device. Throws
// std::bad_alloc when the port path cannot be stored.
bool readKnownBoardLocation(libusb_device* device, const std::vector<BoardId>& known,
                            BoardLocation& location);

}  // namespace morvane
