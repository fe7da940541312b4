#pragma once

#include <cstdint>

#include "device/RateTable.h"

namespace morvane {

// Transfers kept in flight. At 192k one block is 42.7 ms of audio, so the ring
// holds 0.68 s; at 44.1k, 1.49 s.
inline constexpr int RING_DEPTH = 16;

// Bytes per transfer for the rate button selected when the stream starts.
inline constexpr uint32_t blockSizeFor(int32_t rateIndex) {
    return isRateIndex(rateIndex) ? kRates[static_cast<std::size_t>(rateIndex)].blockSize
                                  : kBlockSizeWithoutRate;
}

// Whether a file of `fileSize` bytes (-1: unknown) is too small to stream: from
// the data offset on it must hold more than RING_DEPTH - 1 whole blocks, or the
// ring cannot be filled and the program ends with "File is too small.".
inline constexpr bool fileTooSmall(int64_t fileSize, uint32_t dataOffset, uint32_t blockSize) {
    return fileSize >= 0 &&
           uint64_t(fileSize) <= uint64_t(dataOffset) + uint64_t(RING_DEPTH - 1) * blockSize;
}

// How long a transfer may take before the endpoint is aborted: several blocks'
// worth of audio at any rate, and the same again for the abort to land.
inline constexpr unsigned kTransferWaitMs = 500;

// After Stop or a failure, how long the ring waits for every aborted transfer
// to come back before it gives a slot up for good.
inline constexpr unsigned kDrainWaitMs = 2000;

}  // namespace morvane
