/*
 * Reads a file's data chunk against a countdown, left_, that each successful read lowers and each
 * seek sets anew.
 */
#include "stream/ChunkReader.h"

#include <algorithm>

#include "stream/StreamTiming.h"
#include "wave/FileCause.h"

namespace morvane {

int64_t ChunkReader::read(void* buffer, size_t n) {
    const size_t want = size_t(std::min<uint64_t>(n, left_));
    // Stops at the chunk's end, so whatever follows it in the file is not read as audio.
    if (want == 0) {
        return 0;
    }
    const int64_t got = file_.read(buffer, want);
    if (got > 0) {
        left_ -= uint64_t(got);
    }
    return got;
}

bool ChunkReader::seekToFrame(uint64_t frame) {
    // Past the end, to the end.
    const uint64_t from = frame <= dataSize_ / kBytesPerFrame ? frame * kBytesPerFrame : dataSize_;
    seekFailed_ = !file_.seek(dataOffset_ + from);
    // After a failed seek read() returns 0, as at the end; only the result here and error() tell
    // them apart.
    left_ = seekFailed_ ? 0 : dataSize_ - from;
    return !seekFailed_;
}

uint32_t ChunkReader::error() const {
    return seekFailed_ ? uint32_t(kCauseBadSeek) : file_.lastError();
}

std::optional<uint64_t> ChunkReader::expectedBytes() const {
    return bytesFrom(file_.size(), dataOffset_);
}

std::optional<uint64_t> ChunkReader::bytesFrom(int64_t fileSize, uint64_t dataOffset) {
    if (fileSize < 0) {
        return std::nullopt;
    }
    // 1000 bytes with data at 44 give 956; an offset past the end gives 0, where the unsigned
    // subtraction would wrap.
    return uint64_t(fileSize) > dataOffset ? uint64_t(fileSize) - dataOffset : 0;
}

}  // namespace morvane
