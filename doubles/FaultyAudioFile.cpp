#include "doubles/FaultyAudioFile.h"

#include <algorithm>
#include <utility>

namespace morvane {

void FaultyAudioFile::setStalls(std::vector<Stall> stalls) {
    std::lock_guard<std::mutex> lock(mutex_);
    stalls_ = std::move(stalls);
    stallDone_.assign(stalls_.size(), false);
    releasing_ = false;
}

void FaultyAudioFile::setReadRate(uint64_t bytesPerSecond) {
    std::lock_guard<std::mutex> lock(mutex_);
    readRate_ = bytesPerSecond;
}

void FaultyAudioFile::throttle(size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (readRate_ == 0) {
        return;
    }
    using Clock = std::chrono::steady_clock;
    const auto takes = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(double(n) / double(readRate_)));
    throttledUntil_ = std::max(throttledUntil_, Clock::now()) + takes;
    released_.wait_until(lock, throttledUntil_, [&] { return releasing_; });
}

void FaultyAudioFile::releaseStalls() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        releasing_ = true;
    }
    released_.notify_all();
}

bool FaultyAudioFile::stalled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stalled_;
}

size_t FaultyAudioFile::stallsMet() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return size_t(std::count(stallDone_.begin(), stallDone_.end(), true));
}

bool FaultyAudioFile::open(const std::string& path, uint32_t& cause) {
    readSoFar_ = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        openedAt_ = std::chrono::steady_clock::now();
    }
    return real_.open(path, cause);
}

void FaultyAudioFile::stallBefore(uint64_t from, size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    for (size_t i = 0; i < stalls_.size(); ++i) {
        const Stall& s = stalls_[i];
        if (stallDone_[i] || s.at >= from + n || now - openedAt_ < s.notBefore) {
            continue;
        }
        stallDone_[i] = true;
        stalled_ = true;
        released_.wait_for(lock, s.lasts, [&] { return releasing_; });
        stalled_ = false;
    }
}

int64_t FaultyAudioFile::read(void* buffer, size_t n) {
    failed_ = false;
    stallBefore(readSoFar_, n);
    throttle(n);
    if (readSoFar_ + n > failReadsAt) {
        const uint64_t allowed = failReadsAt - readSoFar_;
        if (allowed == 0) {
            failed_ = true;
            return -1;
        }
        n = size_t(allowed);
    }
    const int64_t got = real_.read(buffer, n);
    if (got > 0) {
        readSoFar_ += uint64_t(got);
    }
    return got;
}

}  // namespace morvane
