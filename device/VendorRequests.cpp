#include "device/VendorRequests.h"

namespace morvane {

int rateIndexForHz(uint32_t hz) {
    for (int i = 0; i < kRateCount; ++i) {
        if (kRateHz[i] == hz) {
            return i;
        }
    }
    return -1;
}

void putCoefficientBlock(const std::array<uint32_t, kCoefficientCount>& values, uint8_t* out) {
    for (int i = 0; i < kCoefficientCount; ++i) {
        for (int b = 0; b < 4; ++b) {
            out[4 * i + b] = static_cast<uint8_t>(values[i] >> (8 * b));
        }
    }
}

}  // namespace morvane
