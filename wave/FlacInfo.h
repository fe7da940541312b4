#pragma once

#include <array>
#include <cstdint>

#include "base/BoardFrame.h"

namespace morvane {

// What a FLAC file's STREAMINFO block says, and what the board will get of it.
//
// The total samples may be 0: the encoder did not know them (a stream
// encoded from a pipe). Then the play time and the stream's size are
// unknown: totalSeconds and streamBytes are 0 and totalKnown() is false. The
// time shows only what has played, counting up, and the progress bar stays
// empty until the stream ends; the decoder still plays every frame and
// counts the samples it gave (FlacDecoder::samplePosition()).
struct FlacInfo {
    uint64_t flacOffset = 0;  // of "fLaC", after an ID3v2 tag
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    uint32_t bitsPerSample = 0;
    uint64_t totalSamples = 0;      // per channel; 0: unknown
    uint32_t minBlockSize = 0;      // samples of the shortest frame but the last
    uint32_t maxBlockSize = 0;      // samples of the longest frame
    std::array<uint8_t, 16> md5{};  // of the decoded audio; all zeros: none

    uint64_t streamBytes = 0;   // totalSamples * kBytesPerFrame
    uint32_t totalSeconds = 0;  // totalSamples / sampleRate, whole seconds

    bool totalKnown() const { return totalSamples != 0; }
    // Stereo of at most 24 bits: FlacHeaderReader refuses any other.
    bool boardCanTake() const { return channels == 2 && bitsPerSample <= 24; }
    bool hasSignature() const {
        for (uint8_t b : md5) {
            if (b != 0) {
                return true;
            }
        }
        return false;
    }
};

}  // namespace morvane
