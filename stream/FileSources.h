#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "stream/StreamSource.h"
#include "wave/AudioFile.h"
#include "wave/WaveInfo.h"

namespace morvane {

// The data chunk of one file, the stream of Play: `file` is open at the
// chunk's first byte, and the stream is the chunk's bytes, as far as the
// file holds them. A read error ends it, and so does a cut of the file under
// bytes read ahead.
class ChunkSource final : public StreamSource {
  public:
    ChunkSource(AudioFile& file, uint32_t dataOffset, uint64_t dataSize)
        : file_(file), dataOffset_(dataOffset), dataSize_(dataSize), left_(dataSize) {}

    int64_t read(void* buffer, size_t n) override;
    uint32_t lastError() const override { return file_.lastError(); }
    uint64_t heldEnd() const override;
    bool tooSmall(uint32_t blockSize) override;
    uint64_t expectedBytes() const override { return dataSize_; }

  private:
    AudioFile& file_;
    const uint32_t dataOffset_;
    const uint64_t dataSize_;
    uint64_t left_;
};

// The data chunks of a run of files at one rate, back to back, as one stream.
// The first file is open at its chunk (Play opened it); each of the others
// is opened in turn through the same `file` once the one before has ended,
// so one file is held at a time. A file whose bytes are not a whole number of
// frames is followed by zeros up to the next frame, so the channels never
// swap. A file that cannot be opened is left out, and one that cannot be read
// further ends there; the run goes on with the next. The marks say where
// each file starts and what was left out, in stream order.
class RunSource final : public StreamSource {
  public:
    RunSource(AudioFile& file, const std::vector<RunFile>& run);

    int64_t read(void* buffer, size_t n) override;
    uint32_t lastError() const override { return 0; }
    uint64_t heldEnd() const override;
    bool goesOnAfterCut() const override { return true; }
    void cutAt(uint64_t at) override;
    // The rule of one file over the run: from the data offsets on, the files
    // together must hold more than kRingDepth - 1 blocks.
    bool tooSmall(uint32_t blockSize) override;
    uint64_t expectedBytes() const override;
    std::optional<StreamMark> takeMark(uint64_t before) override;

  private:
    // Opens the next file that opens and seeks, with the zeros before it;
    // false when none is left.
    bool openNext();
    void endFile();
    void mark(StreamMark::Kind kind, size_t file, uint64_t at, std::string message = {});

    AudioFile& file_;
    const std::vector<RunFile>& run_;

    // The reader thread's.
    size_t next_ = 1;        // the file to open next
    size_t current_ = 0;     // the file being read, while `reading_`
    bool reading_ = true;    // the first file is open
    uint64_t position_ = 0;  // of the next byte read() gives
    uint64_t left_ = 0;      // of the current file's chunk
    uint32_t padding_ = 0;   // zeros to give before the current file's bytes
    bool cut_ = false;       // the current file ends where it was cut

    mutable std::mutex mutex_;
    bool held_ = true;        // the current file is open, for heldEnd()
    uint64_t fileStart_ = 0;  // stream position of its first byte
    uint32_t dataOffset_ = 0;
    std::deque<StreamMark> marks_;
};

}  // namespace morvane
