#pragma once

// The board's wire protocol: the vendor control requests, their payloads and
// the bulk endpoint the audio goes to. Nothing outside device/ spells out a
// request number or a payload byte: the player sends its requests through the
// named ones of DeviceLink.

#include <array>
#include <cstdint>

#include "device/UsbLayer.h"

namespace morvane {

inline constexpr uint8_t VR_CONFIG = 0x41;
inline constexpr uint8_t VR_START = 0x52;
inline constexpr uint8_t VR_STOP = 0x53;

// bmRequestType of every request: host to device, vendor, recipient device.
inline constexpr uint8_t kVendorOutToDevice = 0x40;

// VR_CONFIG selects what it configures through wValue, and always carries
// wIndex 0x78.
inline constexpr uint16_t kConfigSampleRate = 0x0000;
inline constexpr uint16_t kConfigCoefficients = 0x0004;
inline constexpr uint16_t kConfigIndex = 0x0078;

inline constexpr int kCoefficientCount = 5;  // a0, a1, a2, b1, b2
inline constexpr int kCoefficientBlockBytes = 4 * kCoefficientCount;
// The longest request's data stage.
static_assert(kCoefficientBlockBytes <= kControlDataBytes, "every request fits the layer's room");

inline constexpr uint8_t kBulkOutAddress = 0x02;

// The filter coefficients a0, a1, a2, b1, b2.
using Coefficients = std::array<uint32_t, kCoefficientCount>;

// The coefficients as VR_CONFIG carries them, each least significant byte first.
void putCoefficientBlock(const Coefficients& values, uint8_t* out);

inline constexpr SetupPacket vendorRequest(uint8_t bRequest, uint16_t wValue, uint16_t wIndex,
                                           uint16_t wLength) {
    return SetupPacket{kVendorOutToDevice, bRequest, wValue, wIndex, wLength};
}

}  // namespace morvane
