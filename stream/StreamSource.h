#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "wave/WaveInfo.h"

namespace morvane {

// A file of a run of files streamed as one, as its checks found it.
struct RunFile {
    std::string path;
    WaveInfo wave;
    int64_t fileSize = -1;  // -1: unknown
};

// A point in a stream of several files that the worker tells its host about
// once the byte there has gone to the board.
struct StreamMark {
    enum class Kind {
        Starts,      // file `file` plays from `at` on
        LeftOut,     // file `file` could not be opened: `message` says why
        ReadFailed,  // the file before `at` could not be read further: `message`
    };
    uint64_t at = 0;  // stream position
    Kind kind = Kind::Starts;
    size_t file = 0;  // index in the run
    std::string message;
};

// The bytes a stream sends, in order: the data chunk of one file, or the
// chunks of a run of files back to back. The read-ahead's reader thread reads
// it; the worker asks the rest.
class StreamSource {
  public:
    virtual ~StreamSource() = default;

    // Reader thread. Up to `n` bytes of the stream: the count, 0 at its end,
    // -1 on a read error that ends it, whose cause lastError() then gives.
    virtual int64_t read(void* buffer, size_t n) = 0;
    virtual uint32_t lastError() const = 0;

    // Any thread: the stream position where the bytes of the file being read
    // now end, as the file is now; UINT64_MAX when that cannot be told or no
    // file is being read. Bytes read ahead past it were cut from the file
    // after they were read.
    virtual uint64_t heldEnd() const = 0;
    // Whether the stream goes on past such a cut. If not, it ends there.
    virtual bool goesOnAfterCut() const { return false; }
    // Reader thread, between reads: the bytes from `at` on, read ahead and cut
    // from their file since, are given back; the stream goes on from `at`
    // with what comes after that file.
    virtual void cutAt(uint64_t /*at*/) {}

    // Before the reader starts: whether the stream cannot fill the ring of
    // `blockSize` blocks ("File is too small.").
    virtual bool tooSmall(uint32_t blockSize) = 0;
    // The bytes the stream is expected to give, for sizing the read-ahead.
    virtual uint64_t expectedBytes() const = 0;

    // Any thread: takes the first mark before stream position `before`.
    virtual std::optional<StreamMark> takeMark(uint64_t /*before*/) { return std::nullopt; }
};

}  // namespace morvane
