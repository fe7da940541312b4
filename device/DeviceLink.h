#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "device/UsbLayer.h"
#include "device/VendorRequests.h"

namespace morvane {

// The player's one way to the board. Commands open it, send their requests and
// close it; Play hands it to the streaming worker, which closes it at the end.
class DeviceLink {
  public:
    explicit DeviceLink(UsbLayer& usb) : usb_(usb) {}

    // Called once at start-up: opens board 0 at once, so a board that is
    // there is held from the start; the first command reopens it.
    void create() { openDevice(); }

    // Closes the board if open, opens board 0 and rebuilds the endpoint list.
    // Forgets the bulk endpoint chosen after an earlier open.
    void openDevice();
    void closeDevice();
    bool isPresent() const { return usb_.isOpen(); }
    // Why the last openDevice() left the board closed.
    OpenStatus openStatus() const { return usb_.openStatus(); }

    // How fast the open board is connected.
    LinkSpeed linkSpeed() const { return usb_.linkSpeed(); }

    int endpointCount() const { return usb_.endpointCount(); }
    uint8_t endpointAddress(int index) const { return usb_.endpointAddress(index); }

    // The last endpoint entry (1 .. count-1) whose address is 0x02, or none.
    std::optional<uint8_t> findBulkOut() const;

    // The board's requests, each through controlBuffer and sendVendorRequest.
    // Each returns its outcome, though the protocol gives callers nothing to do
    // about a failure.
    //   Open File: the rate the board plays at (RateTable.h's code).
    bool sendRateCode(uint8_t code);
    //   Play: the filter coefficients, then the start of the stream.
    bool sendCoefficients(const Coefficients& values);
    bool sendStart();
    //   The streaming worker, at the end of every stream.
    bool sendStop();

    // Vendor OUT request carrying the first `length` bytes of controlBuffer.
    // Synchronous, at most kControlTimeoutMs. Needs no memory (see UsbLayer).
    bool sendVendorRequest(uint8_t bRequest, uint16_t wValue, uint16_t wIndex, int32_t length);

    UsbLayer& usb() { return usb_; }

    static constexpr int controlEndpoint = 0;
    std::optional<uint8_t> bulkOut;  // address of the streaming endpoint
    std::array<uint8_t, kControlBufferBytes> controlBuffer{};
    int32_t controlLength = 0;

  private:
    UsbLayer& usb_;
};

}  // namespace morvane
