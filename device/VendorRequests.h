#pragma once

// The board's wire protocol: the vendor control requests, their payloads and
// the bulk endpoint the audio goes to. Nothing else in the program spells out
// a request number or a payload byte.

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
inline constexpr int kControlBufferBytes = kCoefficientBlockBytes;

inline constexpr uint8_t kBulkOutAddress = 0x02;
inline constexpr unsigned kControlTimeoutMs = 10000;

inline constexpr int kRateCount = 6;

// Rate buttons in order: 192k, 176.4k, 96k, 88.2k, 48k, 44.1k.
inline constexpr std::array<uint32_t, kRateCount> kRateHz = {192000, 176400, 96000,
                                                             88200,  48000,  44100};

// The board numbers its rates the other way round: 44.1k is code 0.
inline constexpr uint8_t rateCode(int rateIndex) {
    return static_cast<uint8_t>(5 - rateIndex);
}
inline constexpr bool isRateIndex(int rateIndex) {
    return rateIndex >= 0 && rateIndex < kRateCount;
}

// Rate button for a file's sample rate, or -1 when the board has no such rate.
int rateIndexForHz(uint32_t hz);

// Coefficients a0, a1, a2, b1, b2, each least significant byte first.
void putCoefficientBlock(const std::array<uint32_t, kCoefficientCount>& values, uint8_t* out);

inline constexpr SetupPacket vendorRequest(uint8_t bRequest, uint16_t wValue, uint16_t wIndex,
                                           uint16_t wLength) {
    return SetupPacket{kVendorOutToDevice, bRequest, wValue, wIndex, wLength};
}

}  // namespace morvane
