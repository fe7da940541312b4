/*
 * Turns the player's commands into vendor requests on the USB layer. The send methods all go
 * through sendVendorRequest, which builds the setup packet and makes one blocking control
 * transfer.
 */
#include "device/DeviceLink.h"

#include <array>

#include "base/StreamTimeouts.h"

namespace morvane {

void DeviceLink::openDevice() {
    usb_.open(0);
}

bool DeviceLink::hasBulkOut() const {
    for (int i = 1; i < usb_.endpointCount(); ++i) {
        if (usb_.endpointAddress(i) == kBulkOutAddress) {
            return true;
        }
    }
    return false;
}

bool DeviceLink::sendRateCode(uint8_t code) {
    return sendVendorRequest(VR_CONFIG, kConfigSampleRate, kConfigIndex, &code, 1);
}

bool DeviceLink::sendCoefficients(const Coefficients& values) {
    // A local block is enough, as the transfer is over when the call returns.
    std::array<uint8_t, kCoefficientBlockBytes> block{};
    putCoefficientBlock(values, block.data());
    return sendVendorRequest(VR_CONFIG, kConfigCoefficients, kConfigIndex, block.data(),
                             kCoefficientBlockBytes);
}

bool DeviceLink::sendStart() {
    return sendVendorRequest(VR_START, 0, 0, nullptr, 0);
}

bool DeviceLink::sendStop() {
    return sendVendorRequest(VR_STOP, 0, 0, nullptr, 0);
}

bool DeviceLink::sendVendorRequest(uint8_t bRequest, uint16_t wValue, uint16_t wIndex,
                                   uint8_t* data, int32_t length) {
    const SetupPacket setup =
        vendorRequest(bRequest, wValue, wIndex, static_cast<uint16_t>(length));
    // controlTransfer takes `length` by reference and overwrites it, so the setup packet is built
    // first; the caller's value is untouched.
    return usb_.controlTransfer(setup, data, length, kControlTimeoutMs);
}

}  // namespace morvane
