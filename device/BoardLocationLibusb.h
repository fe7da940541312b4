#pragma once

#include <memory>
#include <vector>

#include "device/BoardLocation.h"

struct libusb_context;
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

struct UnrefDevice {
    void operator()(libusb_device* device) const;
};

// A known board on the bus: where it sits, and its device, referenced for as
// long as this lives.
struct FoundBoard {
    BoardLocation location;
    std::unique_ptr<libusb_device, UnrefDevice> device;
};

// Every attached device whose ids are known boards, in bus order
// (inBusOrder), as the device link numbers them; none without a context.
// Reads only what the bus enumeration already holds: no device is opened.
// Throws std::bad_alloc, also when libusb has no memory for the list, with
// nothing left referenced.
std::vector<FoundBoard> findBoards(libusb_context* context);

}  // namespace morvane
