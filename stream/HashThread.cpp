/*
 * Passes bytes from a caller to a hashing thread through a ring and a queue of pieces, both
 * guarded by one mutex. hand() copies bytes in and queues where they lie; run() takes the pieces
 * out in order and feeds each to its sink with the mutex released. The counters only grow, so
 * their differences give what is pending. Call hand() only after start() has returned true.
 */
#include "stream/HashThread.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <new>

namespace morvane {

HashThread::~HashThread() {
    if (!thread_.joinable()) {
        return;
    }
    {
        // Set under the mutex, so that run() cannot test the flag and then miss the notification.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    thread_.join();
}

bool HashThread::start(size_t capacity) {
    ring_.reset(new (std::nothrow) uint8_t[capacity]);
    if (!ring_) {
        return false;
    }
    capacity_ = capacity;
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::exception&) {  // no thread, or no memory for one
        ring_.reset();
        return false;
    }
    return true;
}

void HashThread::putLocked(ByteSink& sink, const uint8_t* bytes, size_t n) {
    const size_t at = size_t(written_ % capacity_);
    std::memcpy(ring_.get() + at, bytes, n);
    pieces_[piecesIn_ % kPieces] = Piece{&sink, at, n};
    ++piecesIn_;
    written_ += n;
}

bool HashThread::hand(ByteSink& sink, const uint8_t* bytes, size_t n) {
    if (n == 0) {
        return true;
    }
    if (n > capacity_) {
        return false;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // A piece that wraps goes in two.
    const size_t toEnd = capacity_ - size_t(written_ % capacity_);
    // With a capacity of 100 and written_ at 90, 30 bytes go as 10 at offset 90 and 20 at offset
    // 0.
    const size_t pieces = n > toEnd ? 2 : 1;
    // Bytes and piece slots are both checked before any copy, so a refusal never leaves half a
    // hand-over queued.
    auto hasRoom = [&] {
        return n <= capacity_ - size_t(written_ - hashed_) &&
               piecesIn_ - piecesOut_ + pieces <= kPieces;
    };
    if (!hasRoom()) {
        work_.notify_one();
        if (!caughtUp_.wait_for(lock, std::chrono::milliseconds(kRoomWaitMs), hasRoom)) {
            return false;
        }
    }
    const size_t first = n > toEnd ? toEnd : n;
    putLocked(sink, bytes, first);
    if (first < n) {
        putLocked(sink, bytes + first, n - first);
    }
    if (size_t(written_ - hashed_) >= capacity_ / 4 || piecesIn_ - piecesOut_ >= kPieces / 4) {
        work_.notify_one();  // else the thread's next look finds them
    }
    return true;
}

void HashThread::catchUp() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (piecesOut_ == piecesIn_) {
        return;
    }
    // Lets run() start on even a single small piece.
    catchUpAsked_ = true;
    work_.notify_one();
    caughtUp_.wait(lock, [this] { return piecesOut_ == piecesIn_ || stopping_; });
    catchUpAsked_ = false;
}

void HashThread::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // The result is ignored: after a timeout, whatever is pending is hashed, however little.
        work_.wait_for(lock, std::chrono::milliseconds(kLookMs), [this] {
            // Nothing to hash, it waits: the predicate is looked at first,
            // and a true one would keep the lock.
            return stopping_ || (piecesOut_ != piecesIn_ &&
                                 (catchUpAsked_ || size_t(written_ - hashed_) >= capacity_ / 4 ||
                                  piecesIn_ - piecesOut_ >= kPieces / 4));
        });
        if (stopping_) {
            break;
        }
        while (piecesOut_ != piecesIn_ && !stopping_) {
            const Piece piece = pieces_[piecesOut_ % kPieces];
            // The piece's bytes are not written again until it is counted out.
            lock.unlock();
            piece.sink->update(ring_.get() + piece.at, piece.n);
            lock.lock();
            // Counted only after update() returns, so catchUp() cannot return while a sink is
            // still being fed.
            ++piecesOut_;
            hashed_ += piece.n;
        }
        caughtUp_.notify_all();
    }
    caughtUp_.notify_all();
}

}  // namespace morvane
