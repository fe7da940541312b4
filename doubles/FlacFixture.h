#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvane::test {

// A FLAC file as a test asks for it, encoded here by libFLAC's encoder from
// known samples, so the bytes the board must get are known.
struct FlacLayout {
    uint32_t channels = 2;
    uint32_t sampleRate = 96000;
    uint32_t bitsPerSample = 24;
    uint64_t frames = 20000;    // samples per channel
    uint32_t blockSize = 4096;  // samples per FLAC frame
    // The encoder can go back to the file's start: the STREAMINFO block then
    // gets the total samples and the MD5 signature. Without, both are zero,
    // as from an encoder writing to a pipe.
    bool seekable = true;
};

struct FlacFile {
    std::vector<int32_t> samples;  // interleaved, as encoded
    std::vector<uint8_t> bytes;    // the file
    // Where each FLAC frame begins in `bytes`, and where the last one ends.
    std::vector<size_t> frameStarts;
    size_t framesEnd = 0;
};

// Offsets in a file of the STREAMINFO fields the tests change.
inline constexpr size_t kStreamInfoAt = 8;  // after "fLaC" and the block header
inline constexpr size_t kStreamInfoMd5At = kStreamInfoAt + 18;

// Samples of `bitsPerSample` bits: a tone with noise on it, so the encoder's
// predictors have work, and a byte out of place shows.
std::vector<int32_t> flacTestSamples(const FlacLayout& layout);

// Encodes `layout`'s samples. A layout the encoder refuses gives no bytes.
FlacFile encodeFlac(const FlacLayout& layout);

// Encodes `samples` (interleaved) as `layout` says.
FlacFile encodeFlac(const FlacLayout& layout, const std::vector<int32_t>& samples);

// What the board must get of stereo `samples` of `bitsPerSample` bits: 24-bit
// little-endian frames, left then right, shifted up with zero low bits.
std::vector<uint8_t> boardBytes(const std::vector<int32_t>& samples, uint32_t bitsPerSample);

// A STREAMINFO block of the values given, for a file the encoder would
// refuse to write: "fLaC", the block, no frames.
std::vector<uint8_t> flacHeaderOnly(uint32_t channels, uint32_t sampleRate, uint32_t bitsPerSample,
                                    uint64_t totalSamples);

// An ID3v2.4 tag of `bodyBytes` bytes of zeros (with a footer when told),
// as taggers put before a FLAC file.
std::vector<uint8_t> id3Tag(uint32_t bodyBytes, bool footer = false);

}  // namespace morvane::test
