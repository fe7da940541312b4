#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "stream/ByteSink.h"

namespace morvane {

// Hashes on a thread of its own, at the ordinary priority, so that the
// streaming worker, which keeps the board fed at real-time priority, spends
// a copy on each piece of bytes and no more. Bytes handed over reach their
// sink in the order given. The memory is had once, at start().
class HashThread {
  public:
    HashThread() = default;
    // Ends the thread; what it has not hashed yet is dropped.
    ~HashThread();
    HashThread(const HashThread&) = delete;
    HashThread& operator=(const HashThread&) = delete;

    // Room for `capacity` bytes not yet hashed. False when the memory or
    // the thread could not be had.
    bool start(size_t capacity);
    bool started() const { return thread_.joinable(); }
    // Copies `n` bytes (at most the capacity) to be hashed into `sink` on
    // the thread, waiting up to kRoomWaitMs for room. False, with nothing
    // copied, when there was none: that sink misses the bytes.
    bool hand(ByteSink& sink, const uint8_t* bytes, size_t n);
    // Waits until every byte handed over has reached its sink.
    void catchUp();

  private:
    struct Piece {
        ByteSink* sink = nullptr;
        size_t at = 0;  // in the ring
        size_t n = 0;
    };
    static constexpr size_t kPieces = 256;
    // Far less than a ring of blocks lasts: a thread held up that long by
    // the system costs a verdict, never the board its audio.
    static constexpr unsigned kRoomWaitMs = 20;
    // The thread looks for bytes this often, and at once when a quarter of
    // the room is taken or catchUp() asks: a wake-up for every piece would
    // cost the worker more than the copy.
    static constexpr unsigned kLookMs = 50;

    void run();
    void putLocked(ByteSink& sink, const uint8_t* bytes, size_t n);

    std::unique_ptr<uint8_t[]> ring_;
    size_t capacity_ = 0;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable caughtUp_;  // also: room was freed
    uint64_t written_ = 0;              // bytes handed over, all told
    uint64_t hashed_ = 0;               // of those, hashed
    std::array<Piece, kPieces> pieces_{};
    uint64_t piecesIn_ = 0;
    uint64_t piecesOut_ = 0;
    bool stopping_ = false;
    bool catchUpAsked_ = false;
    std::thread thread_;
};

}  // namespace morvane
