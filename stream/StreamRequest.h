#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "device/VendorRequests.h"
#include "stream/StreamSource.h"
#include "stream/StreamTiming.h"
#include "wave/WaveInfo.h"

namespace morvane {

// What one stream plays, as Play hands it to the worker: the bytes in order
// (the data chunk of one file, or the files of a run back to back), the rate
// button selected at Play, and the coefficients Play sent before it.
struct StreamRequest {
    std::shared_ptr<StreamSource> source;
    // The loaded file's figures, for the progress of a single file; a run's
    // files bring their own with their marks.
    WaveInfo wave;
    int32_t rateIndex = -1;  // -1: none selected
    Coefficients coefficients{};
    // The loaded file as its messages name it.
    std::string path;
    // Zeros the board gets after the start request, before the first byte, to
    // settle at the new rate: this many milliseconds of frames.
    uint32_t settleMillis = 0;

    uint32_t blockSize() const { return blockSizeFor(rateIndex); }
};

}  // namespace morvane
