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

bool ReadAhead::start() {
    try {
        if (allocationFails("read-ahead thread")) {
            return false;
        }
        // Started by the worker, the reader inherits its real-time priority
        // on POSIX systems (Windows threads start at the normal one), so a
        // refill is not held up behind programs that load the machine. It
        // mostly waits, on the file or for room.
        reader_ = std::thread([this] { readLoop(); });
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

void ReadAhead::readLoop() {
    for (;;) {
        size_t at = 0;
        size_t want = 0;
        {
            // Waits for room for a whole read, so the files are read in large
            // runs, not a block at a time.
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(
                lock, [&] { return stopping_ || cutSeen_ || capacity_ - filled_ >= readSize_; });
            if (stopping_) {
                break;
            }
            // Before reading on: what was read ahead of a file that has been
            // cut shorter since goes, and the stream goes on after the cut
            // (a stream that ends at a cut ends at the worker instead).
            if (cutSeen_ || source_.goesOnAfterCut()) {
                cutSeen_ = false;
                giveBackCutLocked();
                if (capacity_ - filled_ < readSize_) {
                    continue;
                }
            }
            at = (head_ + filled_) % capacity_;
            // Up to the buffer's end, then from its start.
            want = std::min(readSize_, capacity_ - at);
        }
        // The bytes from `at` on are the reader's until filled_ counts them,
        // so the worker never sees them half read.
        const int64_t n = source_.read(buffer_.get() + at, want);
        std::lock_guard<std::mutex> lock(mutex_);
        if (n <= 0) {
            failed_ = n < 0;
            cause_ = source_.lastError();
            break;
        }
        filled_ += size_t(n);
        changed_.notify_all();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

void ReadAhead::giveBackCutLocked() {
    // Everything read from the held file's start on is that file's: the
    // reader reads one file at a time.
    const uint64_t end = source_.heldEnd();
    const uint64_t tail = offset_ + filled_;
    if (end >= tail) {
        return;  // the reader has gone on to the next file meanwhile
    }
    const uint64_t keep = std::max(end, offset_);
    filled_ = size_t(keep - offset_);
    source_.cutAt(keep);
    changed_.notify_all();
}

size_t ReadAhead::takeableLocked() const {
    const uint64_t end = source_.heldEnd();
    return end > offset_ ? size_t(std::min<uint64_t>(filled_, end - offset_)) : 0;
}

bool ReadAhead::readyLocked() {
    if (filled_ == 0 || !source_.goesOnAfterCut()) {
        return filled_ > 0 || ended_;
    }
    if (takeableLocked() > 0) {
        return true;
    }
    // All there is was cut from the file being read: the reader gives it
    // back and goes on with the next file.
    cutSeen_ = true;
    changed_.notify_all();
    return false;
}

bool ReadAhead::wait(unsigned timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return readyLocked(); });
}

int64_t ReadAhead::read(void* buffer, size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    size_t take = 0;
    for (;;) {
        changed_.wait(lock, [&] { return readyLocked(); });
        if (filled_ == 0) {
            return failed_ ? -1 : 0;
        }
        take = std::min(n, takeableLocked());
        // A stream that ends at a cut ends here; one that goes on waits for
        // the next file (a cut between the wait and now).
        if (take > 0 || n == 0 || !source_.goesOnAfterCut()) {
            break;
        }
    }
    if (take == 0) {
        return 0;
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
