#include "device/DeviceLink.h"

#include "device/StreamTimeouts.h"

namespace morvane {

void DeviceLink::openDevice() {
    // Endpoint objects are rebuilt on every open; nothing chosen before counts.
    bulkOut.reset();
    usb_.open(0);
}

void DeviceLink::closeDevice() {
    bulkOut.reset();
    usb_.close();
}

std::optional<uint8_t> DeviceLink::findBulkOut() const {
    std::optional<uint8_t> found;
    for (int i = 1; i < usb_.endpointCount(); ++i) {
        if (usb_.endpointAddress(i) == kBulkOutAddress) {
            found = usb_.endpointAddress(i);
        }
    }
    return found;
}

bool DeviceLink::sendRateCode(uint8_t code) {
    controlBuffer[0] = code;
    return sendVendorRequest(VR_CONFIG, kConfigSampleRate, kConfigIndex, 1);
}

bool DeviceLink::sendCoefficients(const Coefficients& values) {
    putCoefficientBlock(values, controlBuffer.data());
    return sendVendorRequest(VR_CONFIG, kConfigCoefficients, kConfigIndex, kCoefficientBlockBytes);
}

bool DeviceLink::sendStart() {
    return sendVendorRequest(VR_START, 0, 0, 0);
}

bool DeviceLink::sendStop() {
    return sendVendorRequest(VR_STOP, 0, 0, 0);
}

bool DeviceLink::sendVendorRequest(uint8_t bRequest, uint16_t wValue, uint16_t wIndex,
                                   int32_t length) {
    if (length < 0 || length > kControlBufferBytes) {
        return false;
    }
    controlLength = length;
    const SetupPacket setup =
        vendorRequest(bRequest, wValue, wIndex, static_cast<uint16_t>(length));
    return usb_.controlTransfer(setup, controlBuffer.data(), controlLength, kControlTimeoutMs);
}

}  // namespace morvane
