#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace morvane {

// What a reader could tell of its file's audio once it was read to its end:
// one sentence for the user, and whether it says damage. No sentence: the
// file is undamaged, and whether its audio is the file's is for the one who
// compares its signature (a FLAC reader with SignatureCheck::Caller).
struct FileVerdict {
    bool damaged = false;
    std::string sentence;
};

// One file's audio as the board's frames (24-bit little-endian, left then
// right), whatever the file's format: the data chunk of a WAVE file, a FLAC
// file decoded, or a part of either. A run of files reads each through one.
//
// Every call is made on one thread (the read-ahead's reader, once a stream
// has started). The file the reader reads is open, and stays its caller's:
// the reader never closes it.
class FileReader {
  public:
    virtual ~FileReader() = default;

    // Up to `n` bytes of the board's frames, in order: the count, 0 at the
    // end, -1 on a read error that ends it, whose cause error() then gives.
    virtual int64_t read(void* buffer, size_t n) = 0;
    // The next read gives the frames from `frame` on, also once the end was
    // read; from past the end, nothing. False when the reader cannot go on
    // from there: error() says why, and it gives nothing more.
    virtual bool seekToFrame(uint64_t frame) = 0;
    // The cause of the last failure (a FileCause code).
    virtual uint32_t error() const = 0;
    // Once read to its end: what it could tell of the audio, if anything (a
    // WAVE file carries no proof; a FLAC file its signature and its damage).
    virtual std::optional<FileVerdict> verdict() const { return std::nullopt; }
    // The bytes it is expected to give from its first frame on, as far as the
    // file tells now; none when it cannot be told. The "File is too small."
    // rule and the read-ahead's size go by it.
    virtual std::optional<uint64_t> expectedBytes() const = 0;
};

}  // namespace morvane
