#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "stream/FileReader.h"

namespace morvane {

// The frames [firstFrame, firstFrame + frameCount) of a file's reader, as a
// reader of their own: a track that is a part of a file, as a cue sheet
// gives it. Its frame 0 is the whole's `firstFrame`, and it ends at the
// range's end, or at the file's when that comes first. A part has no verdict
// of its own: a file's signature is of the whole file.
class RangeReader final : public FileReader {
  public:
    RangeReader(std::unique_ptr<FileReader> whole, uint64_t firstFrame, uint64_t frameCount);

    int64_t read(void* buffer, size_t n) override;
    bool seekToFrame(uint64_t frame) override;
    uint32_t error() const override { return whole_->error(); }
    std::optional<uint64_t> expectedBytes() const override;

  private:
    const std::unique_ptr<FileReader> whole_;
    const uint64_t first_;
    const uint64_t count_;
    bool placed_ = false;  // the whole is at the range's next frame
    uint64_t left_ = 0;    // bytes of the range from there
};

}  // namespace morvane
