#include "stream/FileFollower.h"

#include <algorithm>

#include "stream/StreamTiming.h"

namespace morvane {

void FileFollower::follow(uint64_t start, const WaveInfo& wave, uint64_t offset, size_t index) {
    start_ = start;
    offset_ = offset;
    index_ = index;
    wave_ = wave;
    movingTo_.reset();
    lengthUnknown_ = wave.flac && wave.dataSize == 0;
    if (lengthUnknown_) {
        host_.setProgressRange(0, 1);  // an empty bar, not Qt's busy one of a range 0 to 0
        return;
    }
    // The bar runs over the full blocks; a chunk shorter than one block gets
    // an empty range rather than a negative one.
    const uint64_t fullBlocks = wave_.dataSize / blockSize_;
    const uint64_t top = fullBlocks > 0 ? fullBlocks - 1 : 0;
    host_.setProgressRange(0, static_cast<int32_t>(std::min<uint64_t>(top, INT32_MAX)));
}

std::optional<uint64_t> FileFollower::moveToMicros(size_t index, uint64_t micros, uint64_t at) {
    if (index != index_ || wave_.sampleRate == 0) {
        movingTo_ = index;  // until the board has its first byte
        return std::nullopt;
    }
    uint64_t from = frameBytesAt(micros, wave_.sampleRate);
    // Past its end, to its last block; so is its play time as shown, which is
    // truncated to whole microseconds and so falls inside its last frame.
    const uint64_t bytes = wave_.dataSize;
    if (!lengthUnknown_ && (from >= bytes || micros >= lengthMicrosOf(wave_))) {
        from = bytes > 0 ? (bytes - 1) / blockSize_ * blockSize_ : 0;
    }
    const WaveInfo wave = wave_;
    follow(at, wave, from, index);
    return from;
}

void FileFollower::show(uint64_t streamTaken, uint64_t movesTaken) {
    // The file's bytes the board has taken so far; for a stream of one file,
    // the stream's.
    const uint64_t taken = std::max(streamTaken, start_) - start_ + offset_;
    const uint64_t bytesPerSecond = uint64_t(wave_.sampleRate) * kBytesPerFrame;
    StreamPlace place;
    place.index = movingTo_.value_or(index_);
    place.micros = !movingTo_ ? microsOfBytes(taken, wave_.sampleRate) : 0;
    place.lengthMicros = !lengthUnknown_ && !movingTo_ ? lengthMicrosOf(wave_) : 0;
    place.moves = movesTaken;
    if (lengthUnknown_) {
        // The time display shows the seconds played where it would show the
        // seconds left.
        const uint64_t played = bytesPerSecond ? taken / bytesPerSecond : 0;
        host_.showProgress(0, static_cast<uint32_t>(std::min<uint64_t>(played, UINT32_MAX)), place);
        return;
    }
    const uint64_t blocks = taken / blockSize_;
    const uint64_t fullBlocks = wave_.dataSize / blockSize_;
    const uint64_t total = wave_.totalSeconds;
    const uint64_t done =
        fullBlocks == 0 ? total : total * std::min<uint64_t>(blocks, fullBlocks) / fullBlocks;
    // Both updates in one window call: each call costs the worker and the
    // user-interface thread a wake-up, the larger part of a block's CPU time.
    host_.showProgress(static_cast<int32_t>(std::min<uint64_t>(blocks, INT32_MAX)),
                       static_cast<uint32_t>(total - done), place);
}

}  // namespace morvane
