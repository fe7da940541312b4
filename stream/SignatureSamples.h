#pragma once

#include <cstddef>
#include <cstdint>

#include "stream/ByteSink.h"
#include "stream/Md5.h"

namespace morvane {

// The board's samples (24-bit little-endian, shifted up from the file's bit
// depth with zero low bits) turned back into the samples a FLAC file's MD5
// signature is taken over: each shifted down to `bitsPerSample` and written
// little-endian in as many whole bytes as that depth needs. Bytes may come
// in pieces that end inside a sample.
//
// A low bit that is set where the shift left zeros cannot come from the
// file; it would vanish in the shift back, so it is noted instead.
class SignatureSamples final : public ByteSink {
  public:
    explicit SignatureSamples(uint32_t bitsPerSample);

    void update(const uint8_t* bytes, size_t n) override;
    // The digest of the samples given so far.
    Md5Digest digest();
    // Every low bit was zero, and (once digest() is taken) every sample whole.
    bool clean() const { return clean_; }

  private:
    void sample(const uint8_t* b);
    void flush();

    const uint32_t shift_;
    const uint32_t bytesOut_;
    Md5 md5_;
    uint8_t carry_[3] = {};
    uint32_t carried_ = 0;
    bool clean_ = true;
    uint8_t out_[4096] = {};
    size_t outAt_ = 0;
};

}  // namespace morvane
