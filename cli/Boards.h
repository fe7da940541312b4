#pragma once

#include <memory>
#include <string>
#include <vector>

#include "device/UsbLayer.h"

namespace morvane::cli {

// The USB side of the program: the layer it plays through and the boards it
// can list. The program is linked with one implementation of these: the
// libusb one in the shipped program.
class Boards {
  public:
    virtual ~Boards() = default;
    // The layer the player state's device link uses; lives as long as this.
    virtual UsbLayer& usb() = 0;
};

std::unique_ptr<Boards> openBoards();

// One line per attached board the device link would open, in device-number
// order (the first is the board the player uses).
std::vector<std::string> describeAttachedBoards();

}  // namespace morvane::cli
