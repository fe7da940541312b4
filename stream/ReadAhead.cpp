#include "stream/ReadAhead.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

#include "base/AllocationFault.h"
#include "stream/StreamTiming.h"

namespace morvane {

ReadAhead::ReadAhead(std::shared_ptr<StreamSource> source)
    : shared_(std::make_shared<Shared>(std::move(source))) {}

ReadAhead::~ReadAhead() {
    if (!reader_.joinable()) {
        return;
    }
    if (stop(std::chrono::milliseconds(kReaderEndWaitMs))) {
        reader_.join();
    } else {
        // Held in a read whose bytes no longer matter: it owns what it
        // touches, and ends by itself when the read returns.
        reader_.detach();
    }
}

bool ReadAhead::allocate(size_t capacity, size_t readSize) {
    if (allocationFails("read-ahead buffer")) {
        return false;
    }
    Shared& s = *shared_;
    s.buffer.reset(new (std::nothrow) uint8_t[capacity]);
    s.capacity = s.buffer ? capacity : 0;
    s.readSize = std::min(readSize, s.capacity);
    return s.buffer != nullptr;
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
        reader_ = std::thread([shared = shared_] { readLoop(*shared); });
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void ReadAhead::requestStop() {
    Shared& s = *shared_;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.request = Request::Stop;
        if (!s.reading) {
            s.buffer.reset();
        }
    }
    s.roomFreed.notify_one();
}

bool ReadAhead::stop(std::chrono::milliseconds patience) {
    requestStop();
    if (!reader_.joinable()) {
        return true;
    }
    Shared& s = *shared_;
    std::unique_lock<std::mutex> lock(s.mutex);
    if (patience == std::chrono::milliseconds::max()) {
        s.bytesCame.wait(lock, [&] { return s.ended; });
        return true;
    }
    return s.bytesCame.wait_for(lock, patience, [&] { return s.ended; });
}

void ReadAhead::readLoop(Shared& s) {
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        // Waits for room for a whole read, so the files are read in large
        // runs, not a block at a time. At the stream's end it waits for a
        // move or Stop.
        s.roomFreed.wait(
            lock, [&] { return s.request != Request::Read || (!s.atEnd && s.roomLocked()); });
        if (s.request == Request::Stop) {
            break;
        }
        if (s.request == Request::Move) {
            const Move move = s.move;
            s.request = Request::Read;
            s.reading = true;
            lock.unlock();
            const bool moved = s.source->moveToByte(move.index, move.from, move.at);
            lock.lock();
            s.reading = false;
            if (s.request != Request::Read) {
                continue;  // moved again, or stopped, meanwhile
            }
            s.source->moveMarksTo(s.marks);
            if (!moved) {
                s.atEnd = true;
                s.failed = true;
                s.cause = s.source->lastError();
                s.bytesCame.notify_one();
            }
            continue;
        }
        const size_t at = (s.head + s.filled) % s.capacity;
        // Up to the buffer's end, then from its start.
        const size_t want = std::min(s.readSize, s.capacity - at);
        uint8_t* const into = s.buffer.get() + at;
        // The bytes from `at` on are the reader's until `filled` counts them,
        // so the worker never sees them half read; and the buffer stays
        // while they are read.
        s.reading = true;
        lock.unlock();
        const int64_t n = s.source->read(into, want);
        lock.lock();
        s.reading = false;
        if (s.request != Request::Read) {
            continue;  // a move drops this read; Stop ends the loop
        }
        s.source->moveMarksTo(s.marks);
        if (n <= 0) {
            s.atEnd = true;
            s.failed = n < 0;
            s.cause = s.source->lastError();
            s.bytesCame.notify_one();
            continue;
        }
        s.filled += size_t(n);
        s.bytesCame.notify_one();
    }
    s.buffer.reset();  // left to the reader while its read filled it
    s.ended = true;
    s.bytesCame.notify_all();
}

void ReadAhead::moveToByte(size_t index, uint64_t from, uint64_t at) {
    Shared& s = *shared_;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.request == Request::Stop) {
            return;
        }
        s.request = Request::Move;
        s.move = {index, from, at};
        // The reader's read under way writes past what is counted, so the
        // buffer may start afresh at once.
        s.head = 0;
        s.filled = 0;
        s.atEnd = false;
        s.failed = false;
        s.cause = 0;
        s.marks.clear();
    }
    s.roomFreed.notify_one();
}

bool ReadAhead::wait(unsigned timeoutMs) {
    Shared& s = *shared_;
    std::unique_lock<std::mutex> lock(s.mutex);
    return s.readyLocked() || s.bytesCame.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                                   [&] { return s.readyLocked(); });
}

int64_t ReadAhead::read(void* buffer, size_t n) {
    Shared& s = *shared_;
    std::unique_lock<std::mutex> lock(s.mutex);
    s.bytesCame.wait(lock, [&] { return s.readyLocked(); });
    if (s.filled == 0) {
        return s.failed ? -1 : 0;
    }
    const size_t take = std::min(n, s.filled);
    if (take == 0) {
        return 0;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    const size_t first = std::min(take, s.capacity - s.head);
    std::memcpy(out, s.buffer.get() + s.head, first);
    std::memcpy(out + first, s.buffer.get(), take - first);
    const bool hadRoom = s.roomLocked();
    s.head = (s.head + take) % s.capacity;
    s.filled -= take;
    // The reader is woken once a whole read fits, not for every block.
    if (!hadRoom && s.roomLocked()) {
        s.roomFreed.notify_one();
    }
    return int64_t(take);
}

uint32_t ReadAhead::lastError() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->cause;
}

size_t ReadAhead::buffered() {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->filled;
}

std::optional<StreamMark> ReadAhead::takeMark(uint64_t before) {
    Shared& s = *shared_;
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.marks.empty() || s.marks.front().at >= before) {
        return std::nullopt;
    }
    StreamMark mark = std::move(s.marks.front());
    s.marks.pop_front();
    return mark;
}

std::vector<StreamMark> ReadAhead::startsBetween(uint64_t from, uint64_t before) {
    Shared& s = *shared_;
    std::vector<StreamMark> starts;
    std::lock_guard<std::mutex> lock(s.mutex);
    for (const StreamMark& mark : s.marks) {
        if (mark.at >= before) {
            break;
        }
        if (mark.kind == StreamMark::Kind::Starts && mark.at >= from) {
            starts.push_back(mark);
        }
    }
    return starts;
}

}  // namespace morvane
