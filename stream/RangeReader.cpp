/*
 * Narrows a file's reader to a run of frames by seeking to its start and counting down the bytes
 * left. The first read() does that seek unless seekToFrame() came before.
 */
#include "stream/RangeReader.h"

#include <algorithm>

#include "stream/StreamTiming.h"

namespace morvane {

namespace {

uint64_t bytesOfFrames(uint64_t frames) {
    // Saturates instead of wrapping, so a huge count means up to the file's end.
    return frames <= UINT64_MAX / kBytesPerFrame ? frames * kBytesPerFrame : UINT64_MAX;
}

}  // namespace

RangeReader::RangeReader(std::unique_ptr<FileReader> whole, uint64_t firstFrame,
                         uint64_t frameCount)
    : whole_(std::move(whole)), first_(firstFrame), count_(frameCount) {}

int64_t RangeReader::read(void* buffer, size_t n) {
    if (!placed_ && !seekToFrame(0)) {
        return -1;
    }
    const size_t want = size_t(std::min<uint64_t>(n, left_));
    if (want == 0) {
        return 0;
    }
    const int64_t got = whole_->read(buffer, want);
    if (got > 0) {
        left_ -= uint64_t(got);
    }
    return got;
}

bool RangeReader::seekToFrame(uint64_t frame) {
    frame = std::min(frame, count_);
    placed_ = true;
    left_ = bytesOfFrames(count_ - frame);
    if (!whole_->seekToFrame(first_ + frame)) {
        // Later reads then give 0, not bytes from an unknown place.
        left_ = 0;
        return false;
    }
    return true;
}

std::optional<uint64_t> RangeReader::expectedBytes() const {
    const uint64_t range = bytesOfFrames(count_);
    const std::optional<uint64_t> whole = whole_->expectedBytes();
    if (!whole) {
        return range;
    }
    const uint64_t skipped = bytesOfFrames(first_);
    // Of 1000 bytes with 400 skipped, a range of 800 gets 600.
    return std::min(range, *whole > skipped ? *whole - skipped : 0);
}

}  // namespace morvane
