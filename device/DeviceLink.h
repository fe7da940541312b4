#pragma once

#include <cstdint>

#include "device/UsbLayer.h"
#include "device/VendorRequests.h"

namespace morvane {

// The player's one way to the board. Commands open it, send their requests and
// close it; Play hands it to the streaming worker, which closes it at the end.
class DeviceLink {
  public:
    explicit DeviceLink(UsbLayer& usb) : usb_(usb) {}

    // Closes the board if open, opens board 0 and rebuilds the endpoint list.
    void openDevice();
    void closeDevice() { usb_.close(); }
    bool isPresent() const { return usb_.isOpen(); }
    // Why the last openDevice() left the board closed.
    OpenStatus openStatus() const { return usb_.openStatus(); }

    // How fast the open board is connected.
    LinkSpeed linkSpeed() const { return usb_.linkSpeed(); }
    // Where the open board sits, and what it is.
    BoardLocation location() const { return usb_.location(); }

    // Whether an endpoint of the open board's interface (entries 1 .. count-1;
    // entry 0 is the control endpoint) has the address kBulkOutAddress. The
    // address alone decides: its top bit is the direction, so 0x82, an IN
    // endpoint with the same number, does not count, and the firmware's one
    // bulk OUT endpoint is 0x02 whatever the descriptors list around it.
    bool hasBulkOut() const;

    // The board's requests. Each returns its outcome, though the protocol
    // gives callers nothing to do about a failure. Each is synchronous, waits
    // at most kControlTimeoutMs and needs no memory (see UsbLayer).
    //   Open File: the rate the board plays at (RateTable.h's code).
    bool sendRateCode(uint8_t code);
    //   Play: the filter coefficients, then the start of the stream.
    bool sendCoefficients(const Coefficients& values);
    bool sendStart();
    //   The streaming worker, at the end of every stream.
    bool sendStop();

    UsbLayer& usb() { return usb_; }

  private:
    // A vendor OUT request carrying the first `length` bytes of `data`.
    bool sendVendorRequest(uint8_t bRequest, uint16_t wValue, uint16_t wIndex, uint8_t* data,
                           int32_t length);

    UsbLayer& usb_;
};

}  // namespace morvane
