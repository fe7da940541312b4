#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace morvane {

// The audio file as the commands and the streaming worker use it: opened for
// reading and held exclusively, so that on Windows no program changes it under
// a stream (elsewhere another program may still shorten it; a stream then
// ends where its reader finds the end). One object is opened and closed many
// times over its life.
class AudioFile {
  public:
    virtual ~AudioFile() = default;

    // Opens `path` (UTF-8) for reading without sharing, closing any file held
    // before. On failure returns false and sets `cause` to a FileCause code.
    virtual bool open(const std::string& path, uint32_t& cause) = 0;
    virtual bool isOpen() const = 0;

    // Reads up to `n` bytes. Returns the count read (0 at end of file), or -1 on
    // a read error, whose FileCause code lastError() then gives.
    virtual int64_t read(void* buffer, size_t n) = 0;

    // Moves to an absolute offset; false if the file layer refused.
    virtual bool seek(uint64_t offset) = 0;

    // Length of the open file in bytes, or -1 when it cannot be told.
    virtual int64_t size() = 0;

    virtual uint32_t lastError() const = 0;
    virtual void close() = 0;

    // A new file object of the same file layer, closed: a stream reads
    // through one of its own.
    virtual std::unique_ptr<AudioFile> another() const = 0;
};

// Reads until `n` bytes came or the file ended; false on fewer.
inline bool readExactly(AudioFile& file, uint8_t* out, size_t n) {
    size_t got = 0;
    while (got < n) {
        const int64_t r = file.read(out + got, n - got);
        if (r <= 0) {
            return false;
        }
        got += size_t(r);
    }
    return true;
}

}  // namespace morvane
