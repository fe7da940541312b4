#pragma once

#include <cstdint>
#include <string>

namespace morvane::bench {

// A 24-bit stereo PCM WAVE file at `sampleRate` with a data chunk of
// `dataBytes`. Dense files hold real sample bytes (written, so they sit in the
// page cache afterwards); sparse ones only their header, the rest unallocated.
// Returns the path, or an empty string when the file could not be written.
std::string writeWaveFile(const std::string& path, uint32_t sampleRate, uint64_t dataBytes,
                          bool sparse);

// Bytes one second of 24-bit stereo audio takes at `sampleRate`.
inline uint64_t bytesPerSecond(uint32_t sampleRate) {
    return uint64_t(sampleRate) * 6;
}

}  // namespace morvane::bench
