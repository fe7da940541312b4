#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morvane::test {

// The byte at position i of every test data chunk: varied enough that a
// block sent twice, out of order or shifted shows.
uint8_t sampleByte(uint64_t i);

struct WaveLayout {
    // 0xFFFE writes the extensible "fmt " chunk of 40 bytes, as sox does.
    uint16_t formatTag = 1;
    uint16_t subFormat = 1;  // extensible only: 1 PCM, 3 IEEE float
    uint16_t validBits = 0;  // extensible only: 0 for bitsPerSample
    uint16_t channels = 2;
    uint32_t sampleRate = 48000;
    uint16_t bitsPerSample = 24;
    uint64_t dataBytes = 0;  // bytes of sample data written
    // Size written in the data chunk's header; by default dataBytes.
    int64_t declaredDataSize = -1;
    uint32_t listBytesBefore = 0;  // a "LIST" chunk between "fmt " and "data"
    uint64_t trailingBytes = 0;    // a "LIST" chunk after the data of this size
};

std::vector<uint8_t> waveBytes(const WaveLayout& layout);

// A folder under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes `bytes` to a file in the folder and returns its path.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    std::string writeWave(const std::string& name, const WaveLayout& layout) const;

  private:
    std::string path_;
};

}  // namespace morvane::test
