#pragma once

#include <array>
#include <cstdint>

namespace morvane {

// What the header reader found in the last file. The record is kept from one
// file to the next: a field whose chunk a file lacks keeps its earlier value.
// Before the first file everything is zero, so a file without a "fmt " chunk
// shows a play time of 00:00:00.
struct WaveInfo {
    uint32_t dataOffset = 0;     // file offset of the first sample byte
    uint64_t dataSize = 0;       // size field of the "data" chunk
    uint32_t sampleRate = 0;     // samples per second, "fmt " chunk
    uint32_t bitsPerSample = 0;  // "fmt " chunk
    uint32_t totalSeconds = 0;   // play time in whole seconds
    // A FLAC file: its stream begins at dataOffset ("fLaC"), dataSize is the
    // size of the board's frames it decodes to (0: its STREAMINFO does not
    // give its length), bitsPerSample the bits before the shift to 24.
    bool flac = false;
    // A FLAC file: its STREAMINFO MD5 signature of the decoded audio; all
    // zeros when it has none.
    std::array<uint8_t, 16> md5{};
};

}  // namespace morvane
