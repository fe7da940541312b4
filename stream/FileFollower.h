#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "stream/StreamHost.h"
#include "wave/WaveInfo.h"

namespace morvane {

// The file of the stream the progress follows, and the progress shown of it:
// where the file starts in the stream and which byte of its data that is,
// its figures, and its place among the stream's files. The bar and the time
// follow what the board has taken, not what was read or queued.
class FileFollower {
  public:
    FileFollower(StreamHost& host, uint32_t blockSize) : host_(host), blockSize_(blockSize) {}

    // Follows the file from here on: stream position `start` is byte
    // `offset` of its data; `index`, its place among the stream's files. Its
    // bar's range is set.
    void follow(uint64_t start, const WaveInfo& wave, uint64_t offset = 0, size_t index = 0);
    // A move to `micros` into file `index`: when that is the file followed,
    // the byte of its data to go on from (a frame; past its end, its last
    // block), and it is followed from stream position `at` on. Otherwise
    // none: the place shown is the file moved to, from its start, until the
    // board reaches it.
    std::optional<uint64_t> moveToMicros(size_t index, uint64_t micros, uint64_t at);
    // The bar and the time once the board has taken `streamTaken` bytes,
    // told as from after the stream's first `movesTaken` moves.
    void show(uint64_t streamTaken, uint64_t movesTaken);

    size_t index() const { return index_; }

  private:
    StreamHost& host_;
    uint32_t blockSize_;
    uint64_t start_ = 0;
    uint64_t offset_ = 0;
    size_t index_ = 0;
    WaveInfo wave_;
    // Moved to another file of the stream, which the board has not reached.
    std::optional<size_t> movingTo_;
    // A FLAC file whose STREAMINFO gives no length: the time counts up what
    // has played, and the bar stays empty.
    bool lengthUnknown_ = false;
};

}  // namespace morvane
