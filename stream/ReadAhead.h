#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "stream/StreamSource.h"

namespace morvane {

// The stream as the streaming worker reads it: a thread of its own reads the
// source (the data chunk of a file, or of a run of files) ahead of the worker,
// in large reads, into a buffer of several seconds of audio. A read of a file
// that pauses (a network share, a disk spinning up) then holds up that
// thread, not the board, for as long as the buffer lasts.
//
// What the reader has read is played. The worker gets the bytes the source
// gave, in order; a read error or the end of the stream reaches it only after
// every byte read before it. The source's marks travel with its bytes.
//
// From start() on, the reader thread is the source's only user. It shares the
// source and the buffer, so that a reader held in a read that hangs can be
// let go: it frees them itself once the read returns.
class ReadAhead {
  public:
    explicit ReadAhead(std::shared_ptr<StreamSource> source);
    // stop() with kReaderEndWaitMs of patience; a reader still held in a read
    // then is left to end by itself.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Allocates a buffer of `capacity` bytes, filled in reads of `readSize`
    // (a whole number of them fits); false when memory could not be had.
    bool allocate(size_t capacity, size_t readSize);
    // Starts reading the source from its start; false when no thread could be
    // had.
    bool start();
    // Asks the reader to end, and frees the buffer unless a read is filling
    // it (the reader frees it then). Returns at once; nothing is read after.
    void requestStop();
    // requestStop(), then waits up to `patience` for the reader to end: a
    // read under way is let finish. False when it had not ended by then.
    bool stop(std::chrono::milliseconds patience = std::chrono::milliseconds::max());

    // True when read() would not wait: bytes are there, or the reader has
    // ended. Waits at most `timeoutMs` for that.
    bool wait(unsigned timeoutMs);
    // As AudioFile::read: copies up to `n` bytes and returns the count, 0 at
    // the end of what the source gave, -1 on its read error, whose cause
    // lastError() then gives. Waits while nothing is there yet.
    int64_t read(void* buffer, size_t n);
    uint32_t lastError() const;

    // Bytes read ahead and not yet taken by the worker.
    size_t buffered();
    // Takes the first mark before stream position `before`.
    std::optional<StreamMark> takeMark(uint64_t before);
    // Copies of the marks of files that start at stream positions `from` up
    // to `before`, in order, left in place: the bytes up to `before` have
    // been read, so their marks are all here.
    std::vector<StreamMark> startsBetween(uint64_t from, uint64_t before);

    // The stream goes on from byte `from` of file `index`, its positions
    // counting on from `at` (StreamSource::moveToByte). Returns at once: what
    // was read ahead, and its marks, are dropped now; a read under way is
    // let finish and dropped too; then the reader moves the source and
    // reads from there. Until it has, wait(0) is false. A stream that had
    // ended reads again.
    void moveToByte(size_t index, uint64_t from, uint64_t at);

  private:
    // What the worker asks of the reader, read at the top of its loop.
    enum class Request { Read, Move, Stop };
    struct Move {
        size_t index = 0;
        uint64_t from = 0;
        uint64_t at = 0;
    };

    // Everything the reader thread touches, shared with it.
    struct Shared {
        explicit Shared(std::shared_ptr<StreamSource> s) : source(std::move(s)) {}
        bool readyLocked() const { return filled > 0 || atEnd || ended; }
        bool roomLocked() const { return capacity - filled >= readSize; }

        const std::shared_ptr<StreamSource> source;
        std::unique_ptr<uint8_t[]> buffer;
        size_t capacity = 0;
        size_t readSize = 0;

        std::mutex mutex;
        std::condition_variable roomFreed;  // the reader waits on it
        std::condition_variable bytesCame;  // the worker waits on it
        Request request = Request::Read;
        Move move;             // with Request::Move
        bool reading = false;  // the reader is filling the buffer unlocked
        size_t head = 0;       // where the worker takes the next byte
        size_t filled = 0;     // bytes from head on (wrapping) that the reader has put
        bool atEnd = false;    // the source has given its last byte, or failed
        bool ended = false;    // the reader has left its loop: Stop
        bool failed = false;   // atEnd on a read error, with cause
        uint32_t cause = 0;
        std::deque<StreamMark> marks;
    };

    static void readLoop(Shared& s);

    std::shared_ptr<Shared> shared_;
    std::thread reader_;
};

}  // namespace morvane
