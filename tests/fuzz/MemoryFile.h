#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "wave/AudioFile.h"
#include "wave/FileCause.h"

namespace morvane::test {

// Bytes in memory behind the AudioFile interface. It can hand out at most
// `maxPerRead` bytes a call, and can make operation number `failAt` (reads and
// seeks counted together from 1) fail as a disk error would.
class MemoryFile final : public AudioFile {
  public:
    MemoryFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t maxPerRead = SIZE_MAX;
    uint64_t failAt = 0;  // 0: never

    bool open(const std::string&, uint32_t& cause) override {
        cause = kCauseNone;
        pos_ = 0;
        return true;
    }
    bool isOpen() const override { return true; }
    int64_t read(void* buffer, size_t n) override {
        ++reads_;
        if (++ops_ == failAt) {
            error_ = kCauseHardIO;
            return -1;
        }
        if (pos_ >= size_) {
            return 0;
        }
        n = std::min({n, size_t(size_ - pos_), maxPerRead});
        std::memcpy(buffer, data_ + pos_, n);
        pos_ += n;
        return int64_t(n);
    }
    bool seek(uint64_t offset) override {
        if (++ops_ == failAt) {
            error_ = kCauseBadSeek;
            return false;
        }
        pos_ = offset;
        return true;
    }
    int64_t size() override { return int64_t(size_); }
    uint32_t lastError() const override { return error_; }
    void close() override {}
    std::unique_ptr<AudioFile> another() const override {
        return std::make_unique<MemoryFile>(data_, size_);
    }

    uint64_t reads() const { return reads_; }
    uint64_t ops() const { return ops_; }

  private:
    const uint8_t* data_;
    size_t size_;
    uint64_t pos_ = 0;
    uint64_t reads_ = 0;
    uint64_t ops_ = 0;
    uint32_t error_ = kCauseNone;
};

}  // namespace morvane::test
