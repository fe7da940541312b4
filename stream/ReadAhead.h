#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "wave/AudioFile.h"

namespace morvane {

// The file as the streaming worker reads it: a thread of its own reads the
// data chunk ahead of the worker, in large reads, into a buffer of several
// seconds of audio. A read of the file that pauses (a network share, a disk
// spinning up) then holds up that thread, not the board, for as long as the
// buffer lasts.
//
// The worker gets the bytes the file gave, in order. A read error or the end
// of the file reaches the worker only after every byte read before it: it
// meets them where it would have met them reading the file itself.
//
// The reader thread owns the file from start() until stop() has joined it;
// nobody else may touch the file in between.
class ReadAhead {
  public:
    explicit ReadAhead(AudioFile& file) : file_(file) {}
    ~ReadAhead() { stop(); }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Allocates a buffer of `capacity` bytes, filled in reads of `readSize`
    // (a whole number of them fits); false when memory could not be had.
    bool allocate(size_t capacity, size_t readSize);
    // Starts reading at the file's position, which is `offset`, `limit`
    // bytes at most; false when no thread could be had.
    bool start(uint64_t offset, uint64_t limit);
    // Ends the reader thread and waits for it: a read of the file under way
    // is let finish. The buffer stays until the object goes.
    void stop();

    // True when read() would not wait: bytes are there, or the file has told
    // its end or an error. Waits at most `timeoutMs` for that.
    bool wait(unsigned timeoutMs);
    // As AudioFile::read: copies up to `n` bytes and returns the count, 0 at
    // the end of what the file gave, -1 on the file's read error, whose cause
    // lastError() then gives. Waits while nothing is there yet. A file cut
    // shorter since it was read ahead ends where it ends now, as a read of
    // the file itself would.
    int64_t read(void* buffer, size_t n);
    uint32_t lastError() const { return cause_; }

    // Bytes read ahead and not yet taken by the worker.
    size_t buffered();

  private:
    void readLoop(uint64_t limit);
    bool readyLocked() const { return filled_ > 0 || ended_; }

    AudioFile& file_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t capacity_ = 0;
    size_t readSize_ = 0;
    std::thread reader_;

    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t offset_ = 0;  // the file offset of the next byte the worker takes
    size_t head_ = 0;      // where the worker takes the next byte
    size_t filled_ = 0;    // bytes from head_ on (wrapping) that the reader has put
    bool ended_ = false;   // the reader has ended: at the file's end, its limit or an error
    bool failed_ = false;  // ...on a read error, with cause_
    bool stopping_ = false;
    uint32_t cause_ = 0;
};

}  // namespace morvane
