/*
 * Serialises filter coefficients for a control request: coefficient i fills bytes 4i to 4i+3, so
 * 0x01020304 becomes 04 03 02 01.
 */
#include "device/VendorRequests.h"

namespace morvane {

void putCoefficientBlock(const Coefficients& values, uint8_t* out) {
    for (int i = 0; i < kCoefficientCount; ++i) {
        for (int b = 0; b < 4; ++b) {
            out[4 * i + b] = static_cast<uint8_t>(values[i] >> (8 * b));
        }
    }
}

}  // namespace morvane
