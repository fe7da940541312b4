#include "stream/ReadAhead.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <system_error>

#include "device/AllocationFault.h"

namespace morvane {

bool ReadAhead::allocate(size_t capacity, size_t readSize) {
    if (allocationFails("read-ahead buffer")) {
        return false;
    }
    buffer_.reset(new (std::nothrow) uint8_t[capacity]);
    capacity_ = buffer_ ? capacity : 0;
    readSize_ = std::min(readSize, capacity_);
    return buffer_ != nullptr;
}

bool ReadAhead::start(uint64_t offset, uint64_t limit) {
    offset_ = offset;
    try {
        if (allocationFails("read-ahead thread")) {
            return false;
        }
        // Started by the worker, the reader inherits its real-time priority
        // on POSIX systems (Windows threads start at the normal one), so a
        // refill is not held up behind programs that load the machine. It
        // mostly waits, on the file or for room.
        reader_ = std::thread([this, limit] { readLoop(limit); });
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void ReadAhead::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (reader_.joinable()) {
        reader_.join();
    }
}

void ReadAhead::readLoop(uint64_t limit) {
    uint64_t left = limit;
    while (left > 0) {
        size_t at = 0;
        size_t want = 0;
        {
            // Waits for room for a whole read (or for what is left of the
            // limit), so the file is read in large runs, not a block at a time.
            std::unique_lock<std::mutex> lock(mutex_);
            const size_t step = size_t(std::min<uint64_t>(readSize_, left));
            changed_.wait(lock, [&] { return stopping_ || capacity_ - filled_ >= step; });
            if (stopping_) {
                break;
            }
            at = (head_ + filled_) % capacity_;
            want = std::min(step, capacity_ - at);  // up to the buffer's end, then from its start
        }
        // The bytes from `at` on are the reader's until filled_ counts them,
        // so the worker never sees them half read.
        const int64_t n = file_.read(buffer_.get() + at, want);
        std::lock_guard<std::mutex> lock(mutex_);
        if (n <= 0) {
            failed_ = n < 0;
            cause_ = file_.lastError();
            break;
        }
        filled_ += size_t(n);
        left -= uint64_t(n);
        changed_.notify_all();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

bool ReadAhead::wait(unsigned timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return readyLocked(); });
}

int64_t ReadAhead::read(void* buffer, size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return readyLocked(); });
    if (filled_ == 0) {
        return failed_ ? -1 : 0;
    }
    size_t take = std::min(n, filled_);
    const int64_t length = file_.currentLength();
    if (length >= 0) {
        const uint64_t held = uint64_t(length) > offset_ ? uint64_t(length) - offset_ : 0;
        take = size_t(std::min<uint64_t>(take, held));
        if (take == 0) {
            return 0;
        }
    }
    auto* out = static_cast<uint8_t*>(buffer);
    const size_t first = std::min(take, capacity_ - head_);
    std::memcpy(out, buffer_.get() + head_, first);
    std::memcpy(out + first, buffer_.get(), take - first);
    head_ = (head_ + take) % capacity_;
    filled_ -= take;
    offset_ += take;
    changed_.notify_all();
    return int64_t(take);
}

size_t ReadAhead::buffered() {
    std::lock_guard<std::mutex> lock(mutex_);
    return filled_;
}

}  // namespace morvane
