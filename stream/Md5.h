#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "stream/ByteSink.h"

namespace morvane {

using Md5Digest = std::array<uint8_t, 16>;

// An MD5 hash taken piece by piece (RFC 1321), computed by nettle. The
// library's context stays inside: nothing else of the project names it.
class Md5 final : public ByteSink {
  public:
    Md5();
    void update(const uint8_t* bytes, size_t n) override;
    // The digest of everything given since the start or the last digest();
    // the hash then starts afresh.
    Md5Digest digest();

    static Md5Digest of(const uint8_t* bytes, size_t n);

  private:
    // Room for nettle's md5_ctx, whose size the source checks.
    alignas(8) unsigned char context_[128];
};

}  // namespace morvane
