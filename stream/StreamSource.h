#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "wave/WaveInfo.h"

namespace morvane {

// A point in a stream of several files that the worker tells its host about
// once the byte there has gone to the board.
struct StreamMark {
    enum class Kind {
        Starts,      // `path` plays from `at` on, with the figures `wave`
        LeftOut,     // `path` is not played: `messages` say why
        ReadFailed,  // the file before `at` could not be read further: `messages`
        Verdict,     // the FLAC file `path` was decoded to its end, at `at`: `messages`
                     // hold its one sentence, `damaged` whether it says damage
    };
    uint64_t at = 0;  // stream position
    Kind kind = Kind::Starts;
    std::string path;
    WaveInfo wave;  // Starts: the file as it was read at its turn
    std::vector<std::string> messages;
    bool damaged = false;  // Verdict
    size_t index = 0;      // the file's place among the stream's files
    uint64_t from = 0;     // Starts: the byte of its decoded data it plays from
    // Starts of a track of an album: its file goes on from where the mark
    // before left it, in the same read of it (`continues`); the track is a
    // part of its file that no check of the whole may be said of (`part`).
    bool continues = false;
    bool part = false;
};

// The bytes a stream sends, in order: the data chunk of one file, or the
// chunks of a run of files back to back. Once the read-ahead has started,
// its reader thread is the source's only user: the marks of a run are handed
// over with the bytes they belong to.
class StreamSource {
  public:
    virtual ~StreamSource() = default;

    // Up to `n` bytes of the stream: the count, 0 at its end, -1 on a read
    // error that ends it, whose cause lastError() then gives.
    virtual int64_t read(void* buffer, size_t n) = 0;
    virtual uint32_t lastError() const = 0;
    // Moves the marks met by the reads so far to the end of `into`.
    virtual void moveMarksTo(std::deque<StreamMark>& /*into*/) {}

    // Before the reader starts: whether the stream cannot fill the ring of
    // `blockSize` blocks ("File is too small."). The first file's size is
    // asked here, so that nothing moves its position while the reader reads.
    virtual bool tooSmall(uint32_t blockSize) = 0;
    // The bytes the stream is expected to give, for sizing the read-ahead.
    virtual uint64_t expectedBytes() const = 0;

    // The stream goes on from byte `from` (a whole frame) of the decoded data
    // of file `index` (0 in a stream of one file): the next read gives it, and
    // stream positions count on from `at`. Marks not yet moved are dropped.
    // False when the stream cannot go on from there: it ends, with the cause
    // lastError() gives.
    virtual bool moveToByte(size_t /*index*/, uint64_t /*from*/, uint64_t /*at*/) { return false; }
};

}  // namespace morvane
