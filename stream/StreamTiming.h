#pragma once

#include <cstdint>
#include <optional>

#include "base/BoardFrame.h"
#include "base/StreamTimeouts.h"
#include "device/RateTable.h"
#include "wave/WaveInfo.h"

namespace morvane {

// Transfers kept in flight: kRingDepth blocks of audio, under a second at
// 192k and about one and a half at 44.1k (ringMilliseconds below).
inline constexpr int kRingDepth = 16;

// Bytes per transfer for the rate button selected when the stream starts.
inline constexpr uint32_t blockSizeFor(int32_t rateIndex) {
    return isRateIndex(rateIndex) ? kRates[static_cast<std::size_t>(rateIndex)].blockSize
                                  : kBlockSizeWithoutRate;
}

// Whether a stream expected to give `bytes` (none: its length cannot be
// told) is too small to start: it must hold more than kRingDepth - 1 whole
// blocks, or the ring cannot be filled and the program ends with "File is
// too small.". A stream whose length cannot be told is not judged.
inline constexpr bool tooSmallToStream(std::optional<uint64_t> bytes, uint32_t blockSize) {
    return bytes && *bytes <= uint64_t(kRingDepth - 1) * blockSize;
}

// The play time of `bytes` of the board's frames at `hz`, in whole
// microseconds (truncated); 0 at no rate.
inline constexpr uint64_t microsOfBytes(uint64_t bytes, uint32_t hz) {
    const uint64_t bytesPerSecond = uint64_t(hz) * kBytesPerFrame;
    return bytesPerSecond ? bytes * 1000000 / bytesPerSecond : 0;
}

// The play time of `wave`'s data in microseconds, 0 when not known.
inline constexpr uint64_t lengthMicrosOf(const WaveInfo& wave) {
    return microsOfBytes(wave.dataSize, wave.sampleRate);
}

// The byte of the board's frames at `hz` where the frame playing `micros` in
// begins.
inline constexpr uint64_t frameBytesAt(uint64_t micros, uint32_t hz) {
    return micros * hz / 1000000 * kBytesPerFrame;
}

// Bytes a second the board takes at the rate button selected when the stream
// starts. With none selected the board keeps the rate it last had, which may
// be the fastest, so the fastest is assumed.
inline constexpr uint32_t bytesPerSecondFor(int32_t rateIndex) {
    return (isRateIndex(rateIndex) ? kRates[static_cast<std::size_t>(rateIndex)].hz
                                   : kRates[0].hz) *
           kBytesPerFrame;
}

// How much of the file is read ahead of the board: a read of the file may
// stall this long (a network share, a disk spinning up, a busy NAS) before
// the board runs out, plus the ring's own fraction of a second. It is read
// in steps of one ring's worth of blocks; its size at 192k is asserted below.
inline constexpr uint32_t kReadAheadSeconds = 10;

// How long the end of a stream waits for the read-ahead's reader, once the
// board is stopped and released. A reader held longer in a read that hangs is
// let go: the bytes it waits for no longer matter, and the program or the
// next stream must not wait for them.
inline constexpr unsigned kReaderEndWaitMs = 1000;

// The read-ahead buffer for a stream: whole reads of `readSize` bytes, enough
// of them for kReadAheadSeconds, and no more than the data chunk needs.
inline constexpr uint64_t readAheadBytes(uint32_t bytesPerSecond, uint64_t readSize,
                                         uint64_t dataSize) {
    const uint64_t wanted = uint64_t(kReadAheadSeconds) * bytesPerSecond;
    const uint64_t reads = (wanted + readSize - 1) / readSize;
    const uint64_t chunkReads = (dataSize + readSize - 1) / readSize;
    const uint64_t count = chunkReads < reads ? chunkReads : reads;
    return (count > 0 ? count : 1) * readSize;
}

// The audio the ring holds at a rate button, in whole milliseconds.
inline constexpr uint64_t ringMilliseconds(int32_t rateIndex) {
    return uint64_t(kRingDepth) * blockSizeFor(rateIndex) * 1000 / bytesPerSecondFor(rateIndex);
}
static_assert(ringMilliseconds(0) == 682, "the ring holds 0.68 s at 192k");
static_assert(ringMilliseconds(kRateCount - 1) == 1486, "and 1.49 s at 44.1k");
// At 192k: 15 reads of a ring's worth, 11.8 MB.
static_assert(readAheadBytes(bytesPerSecondFor(0), uint64_t(kRingDepth) * blockSizeFor(0),
                             uint64_t(1) << 40) == 15 * uint64_t(kRingDepth) * 0xC000,
              "the read-ahead at 192k");

}  // namespace morvane
