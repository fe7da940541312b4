#pragma once

#include <cstdint>
#include <optional>

#include "stream/FileReader.h"
#include "wave/AudioFile.h"

namespace morvane {

// The data chunk of a WAVE file: its bytes as they are, as far as the file
// holds them when the reader gets there. Offsets and sizes are 64-bit, for
// files past 4 GiB.
class ChunkReader final : public FileReader {
  public:
    // The chunk's first byte is at `dataOffset`, and `file` is open there.
    ChunkReader(AudioFile& file, uint64_t dataOffset, uint64_t dataSize)
        : file_(file), dataOffset_(dataOffset), dataSize_(dataSize), left_(dataSize) {}

    int64_t read(void* buffer, size_t n) override;
    bool seekToFrame(uint64_t frame) override;
    uint32_t error() const override;
    std::optional<uint64_t> expectedBytes() const override;

    // What a file of `fileSize` bytes (-1: unknown) holds from `dataOffset`
    // on: the file, not the chunk's size field, which a file still being
    // written may not have set, and which a cut file no longer holds.
    static std::optional<uint64_t> bytesFrom(int64_t fileSize, uint64_t dataOffset);

  private:
    AudioFile& file_;
    const uint64_t dataOffset_;
    const uint64_t dataSize_;
    uint64_t left_;
    bool seekFailed_ = false;
};

}  // namespace morvane
