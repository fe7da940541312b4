/*
 * Wraps a real audio file so that tests can hold, slow or fail its reads and see which calls were
 * made. Stalls, read rate, open count and call log sit in one Family block, shared by sibling
 * objects and guarded by its mutex; path, byte count and error flag belong to each object. A read
 * is logged, held by its stalls, paced, then cut short or failed, and only then reaches the real
 * file.
 */
#include "doubles/FaultyAudioFile.h"

#include <thread>

#include <algorithm>
#include <utility>

namespace morvane {

struct FaultyAudioFile::Family {
    mutable std::mutex mutex;
    std::condition_variable released;
    std::vector<Stall> stalls;
    std::vector<bool> stallDone;
    bool releasing = false;
    bool stalled = false;
    int openFiles = 0;
    uint64_t readRate = 0;  // bytes per second; 0: as fast as the disk
    std::chrono::steady_clock::time_point throttledUntil{};
    std::vector<std::string> calls;
    std::vector<std::thread::id> callers;  // the thread of each call
};

FaultyAudioFile::FaultyAudioFile() : family_(std::make_shared<Family>()) {}

FaultyAudioFile::FaultyAudioFile(std::shared_ptr<Family> family) : family_(std::move(family)) {}

std::unique_ptr<AudioFile> FaultyAudioFile::another() const {
    std::unique_ptr<FaultyAudioFile> file(new FaultyAudioFile(family_));
    file->failReadsAt = failReadsAt;
    file->readErrorCause = readErrorCause;
    file->sizeTakes = sizeTakes;
    file->failSeeksIn = failSeeksIn;
    file->failSeeksFrom = failSeeksFrom;
    return file;
}

void FaultyAudioFile::setStalls(std::vector<Stall> stalls) {
    std::lock_guard<std::mutex> lock(family_->mutex);
    family_->stalls = std::move(stalls);
    // One flag per stall, so this arms them all again; clearing `releasing` undoes an earlier
    // releaseStalls.
    family_->stallDone.assign(family_->stalls.size(), false);
    family_->releasing = false;
}

void FaultyAudioFile::setReadRate(uint64_t bytesPerSecond) {
    std::lock_guard<std::mutex> lock(family_->mutex);
    family_->readRate = bytesPerSecond;
}

void FaultyAudioFile::throttle(size_t n) {
    Family& f = *family_;
    std::unique_lock<std::mutex> lock(f.mutex);
    if (f.readRate == 0) {
        return;
    }
    using Clock = std::chrono::steady_clock;
    const auto takes = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(double(n) / double(f.readRate)));
    // Each read books its time after the one booked before, across the family: at 1000 bytes per
    // second, two 500-byte reads begun together end after 0.5 s and 1 s. Idle time earns no
    // credit.
    f.throttledUntil = std::max(f.throttledUntil, Clock::now()) + takes;
    const Clock::time_point until = f.throttledUntil;
    f.released.wait_until(lock, until, [&] { return f.releasing; });
}

void FaultyAudioFile::releaseStalls() {
    {
        std::lock_guard<std::mutex> lock(family_->mutex);
        // Set under the mutex so that a reader between its check and its sleep cannot miss the
        // wake-up. It stays set until setStalls, and ends the waits of throttle too.
        family_->releasing = true;
    }
    family_->released.notify_all();
}

bool FaultyAudioFile::stalled() const {
    std::lock_guard<std::mutex> lock(family_->mutex);
    return family_->stalled;
}

size_t FaultyAudioFile::stallsMet() const {
    std::lock_guard<std::mutex> lock(family_->mutex);
    return size_t(std::count(family_->stallDone.begin(), family_->stallDone.end(), true));
}

std::vector<std::string> FaultyAudioFile::calls() const {
    std::lock_guard<std::mutex> lock(family_->mutex);
    return family_->calls;
}

std::vector<std::thread::id> FaultyAudioFile::callers() const {
    std::lock_guard<std::mutex> lock(family_->mutex);
    return family_->callers;
}

void FaultyAudioFile::log(const char* call) {
    std::lock_guard<std::mutex> lock(family_->mutex);
    // Both lists grow under one lock, so entry i of one belongs to entry i of the other.
    family_->calls.emplace_back(call);
    family_->callers.push_back(std::this_thread::get_id());
}

bool FaultyAudioFile::open(const std::string& path, uint32_t& cause) {
    // release, not close, so that reopening leaves no "close" in the log.
    release();
    log("open");
    path_ = path;
    readSoFar_ = 0;
    openedAt_ = std::chrono::steady_clock::now();
    if (!real_.open(path, cause)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(family_->mutex);
    ++family_->openFiles;
    return true;
}

bool FaultyAudioFile::isOpen() const {
    std::lock_guard<std::mutex> lock(family_->mutex);
    return family_->openFiles > 0;
}

bool FaultyAudioFile::seek(uint64_t offset) {
    if (!failSeeksIn.empty() && path_ == failSeeksIn && offset >= failSeeksFrom) {
        log("failed seek");
        return false;
    }
    log("seek");
    readSoFar_ = 0;
    return real_.seek(offset);
}

int64_t FaultyAudioFile::size() {
    log("size");
    std::this_thread::sleep_for(sizeTakes);
    return real_.size();
}

void FaultyAudioFile::close() {
    if (real_.isOpen()) {
        log("close");
    }
    release();
}

void FaultyAudioFile::release() {
    if (!real_.isOpen()) {
        return;
    }
    real_.close();
    std::lock_guard<std::mutex> lock(family_->mutex);
    --family_->openFiles;
}

void FaultyAudioFile::stallBefore(uint64_t from, size_t n) {
    Family& f = *family_;
    std::unique_lock<std::mutex> lock(f.mutex);
    const auto now = std::chrono::steady_clock::now();
    for (size_t i = 0; i < f.stalls.size(); ++i) {
        const Stall& s = f.stalls[i];
        // A stall is due once the read would end past `at`: with `at` 5000, a 4096-byte read from
        // 0 passes and the next one is held. A stall put off by `notBefore` stays armed, and a
        // later read meets it even beyond `at`.
        if (f.stallDone[i] || s.at >= from + n || now - openedAt_ < s.notBefore) {
            continue;
        }
        // Marked before the wait, which gives up the mutex, so that no other reader takes the same
        // stall.
        f.stallDone[i] = true;
        f.stalled = true;
        f.released.wait_for(lock, s.lasts, [&] { return f.releasing; });
        f.stalled = false;
    }
}

int64_t FaultyAudioFile::read(void* buffer, size_t n) {
    log("read");
    failed_ = false;
    stallBefore(readSoFar_, n);
    throttle(n);
    if (readSoFar_ + n > failReadsAt) {
        // With failReadsAt 5000 and 4096 bytes read, a request for 4096 is cut to 904; the read
        // after that has nothing allowed and fails.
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
