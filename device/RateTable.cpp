/*
 * Finds a rate's row by exact match: 44100 gives 5, 50000 gives -1.
 */
#include "device/RateTable.h"

namespace morvane {

int rateIndexForHz(uint32_t hz) {
    for (int i = 0; i < kRateCount; ++i) {
        if (kRates[static_cast<std::size_t>(i)].hz == hz) {
            return i;
        }
    }
    return -1;
}

}  // namespace morvane
