#pragma once

#include <cstdint>
#include <string>

#include "device/BoardLocation.h"
#include "device/VendorRequests.h"
#include "wave/WaveInfo.h"

namespace morvane {

// The signal path of a stream about to start (signalPathText): the file
// `wave`, the rate button `rateIndex`, the open board at `board` and the
// coefficients Play sent.
std::string signalPathOf(const WaveInfo& wave, int32_t rateIndex, const BoardLocation& board,
                         const Coefficients& coefficients);

}  // namespace morvane
