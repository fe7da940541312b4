#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "stream/StreamSource.h"

namespace morvane {

// The stream as the streaming worker reads it: a thread of its own reads the
// source (the data chunk of a file, or of a run of files) ahead of the worker,
// in large reads, into a buffer of several seconds of audio. A read of a file
// that pauses (a network share, a disk spinning up) then holds up that
// thread, not the board, for as long as the buffer lasts.
//
// The worker gets the bytes the source gave, in order. A read error or the
// end of the stream reaches the worker only after every byte read before it:
// it meets them where it would have met them reading the source itself.
//
// The reader thread owns the source's reading from start() until stop() has
// joined it; nobody else may touch the files it reads in between.
class ReadAhead {
  public:
    explicit ReadAhead(StreamSource& source) : source_(source) {}
    ~ReadAhead() { stop(); }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Allocates a buffer of `capacity` bytes, filled in reads of `readSize`
    // (a whole number of them fits); false when memory could not be had.
    bool allocate(size_t capacity, size_t readSize);
    // Starts reading the source from its start; false when no thread could be
    // had.
    bool start();
    // Ends the reader thread and waits for it: a read of the file under way
    // is let finish. The buffer stays until the object goes.
    void stop();

    // True when read() would not wait: bytes are there, or the source has
    // told its end or an error. Waits at most `timeoutMs` for that.
    bool wait(unsigned timeoutMs);
    // As AudioFile::read: copies up to `n` bytes and returns the count, 0 at
    // the end of what the source gave, -1 on its read error, whose cause
    // lastError() then gives. Waits while nothing is there yet. A file cut
    // shorter since it was read ahead ends where it ends now, as a read of
    // the file itself would: the stream ends there, or goes on with the next
    // file when the source says so.
    int64_t read(void* buffer, size_t n);
    uint32_t lastError() const { return cause_; }

    // Bytes read ahead and not yet taken by the worker.
    size_t buffered();

  private:
    void readLoop();
    // The bytes the worker may take now: fewer than are there when the file
    // being read was cut shorter since.
    size_t takeableLocked() const;
    // Whether read() would not wait. Asks the reader to give back bytes cut
    // from their file when the stream goes on past them.
    bool readyLocked();
    // Reader thread: gives back what was read ahead past the end of the file
    // the source holds now.
    void giveBackCutLocked();

    StreamSource& source_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t capacity_ = 0;
    size_t readSize_ = 0;
    std::thread reader_;

    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t offset_ = 0;   // the stream position of the next byte the worker takes
    size_t head_ = 0;       // where the worker takes the next byte
    size_t filled_ = 0;     // bytes from head_ on (wrapping) that the reader has put
    bool ended_ = false;    // the reader has ended: at the source's end or an error
    bool failed_ = false;   // ...on a read error, with cause_
    bool cutSeen_ = false;  // the worker has met bytes cut from their file
    bool stopping_ = false;
    uint32_t cause_ = 0;
};

}  // namespace morvane
