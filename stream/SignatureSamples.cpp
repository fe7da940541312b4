/*
 * Feeds an MD5 with samples narrowed to the file's depth: update() splits the bytes into samples,
 * sample() packs them into out_, and flush() hashes that buffer.
 */
#include "stream/SignatureSamples.h"

#include <algorithm>

namespace morvane {

namespace {

constexpr uint32_t kBoardSampleBytes = 3;

}  // namespace

// Depth 16 gives shift 8 and 2 bytes out, 20 gives 4 and 3; a depth outside 1 to 24 is treated as
// 24.
SignatureSamples::SignatureSamples(uint32_t bitsPerSample)
    : shift_(bitsPerSample >= 1 && bitsPerSample <= 24 ? 24 - bitsPerSample : 0),
      bytesOut_((24 - shift_ + 7) / 8) {}

void SignatureSamples::sample(const uint8_t* b) {
    const uint32_t raw = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16;
    // With shift 0 the mask is 0, so 24-bit samples never clear the flag.
    if ((raw & ((1u << shift_) - 1)) != 0) {
        clean_ = false;
    }
    // Sign-extended from 24 bits, then shifted back: an arithmetic shift.
    const int32_t value = int32_t(raw << 8) >> (8 + shift_);
    // At 16 bits, raw 0xFFFE00 becomes -2 and goes out as FE FF.
    const uint32_t bits = uint32_t(value);
    for (uint32_t i = 0; i < bytesOut_; ++i) {
        out_[outAt_++] = uint8_t(bits >> (8 * i));
    }
    // Checked after writing, so the next call has room for its at most 3 bytes.
    if (outAt_ + 4 > sizeof(out_)) {
        flush();
    }
}

void SignatureSamples::flush() {
    md5_.update(out_, outAt_);
    outAt_ = 0;
}

void SignatureSamples::update(const uint8_t* bytes, size_t n) {
    if (shift_ == 0 && carried_ == 0) {
        // 24-bit samples are signed by the board's bytes as they are.
        flush();
        const size_t whole = n - n % kBoardSampleBytes;
        md5_.update(bytes, whole);
        bytes += whole;
        n -= whole;
    }
    while (n > 0 && carried_ > 0) {
        carry_[carried_++] = *bytes++;
        --n;
        if (carried_ == kBoardSampleBytes) {
            sample(carry_);
            carried_ = 0;
        }
    }
    for (; n >= kBoardSampleBytes; n -= kBoardSampleBytes, bytes += kBoardSampleBytes) {
        sample(bytes);
    }
    std::copy(bytes, bytes + n, carry_);
    carried_ = uint32_t(n);
}

Md5Digest SignatureSamples::digest() {
    // Samples still buffered must reach the MD5 before its digest is taken.
    flush();
    if (carried_ != 0) {
        clean_ = false;  // a sample the board got only part of
    }
    return md5_.digest();
}

}  // namespace morvane
