#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace morvane {

// A block's 64-bit hash, taken when the block is queued and again once the
// board has taken it (or the abort handed it back). The two match only when
// the buffer holds what was read into it: a WAVE file is held against these
// alone, and a FLAC file's difference from its signature is placed by them.
// It is XXH64 (seed 0), a hash with full avalanche, not a sum: a flipped
// bit, swapped words or a word moved within the block each change it, as
// for a random change, with a chance of 2^-64 to slip. Several GB/s, so the
// streaming worker can afford it twice a block, where MD5 would cost ten
// times as much.
inline uint64_t blockSum(const uint8_t* bytes, size_t n) {
    constexpr uint64_t k1 = 0x9E3779B185EBCA87ull;
    constexpr uint64_t k2 = 0xC2B2AE3D27D4EB4Full;
    constexpr uint64_t k3 = 0x165667B19E3779F9ull;
    constexpr uint64_t k4 = 0x85EBCA77C2B2AE63ull;
    constexpr uint64_t k5 = 0x27D4EB2F165667C5ull;
    auto rotate = [](uint64_t v, int by) { return v << by | v >> (64 - by); };
    // Read as little-endian words, as every host this is built for is.
    auto word = [](const uint8_t* at) {
        uint64_t w = 0;
        std::memcpy(&w, at, 8);
        return w;
    };
    auto round = [&](uint64_t acc, uint64_t input) { return rotate(acc + input * k2, 31) * k1; };
    const uint8_t* const end = bytes + n;
    uint64_t h = k5;
    if (n >= 32) {
        uint64_t lane[4] = {k1 + k2, k2, 0, 0 - k1};
        for (; bytes + 32 <= end; bytes += 32) {
            for (size_t l = 0; l < 4; ++l) {
                lane[l] = round(lane[l], word(bytes + 8 * l));
            }
        }
        h = rotate(lane[0], 1) + rotate(lane[1], 7) + rotate(lane[2], 12) + rotate(lane[3], 18);
        for (uint64_t v : lane) {
            h = (h ^ round(0, v)) * k1 + k4;
        }
    }
    h += n;
    for (; bytes + 8 <= end; bytes += 8) {
        h = rotate(h ^ round(0, word(bytes)), 27) * k1 + k4;
    }
    if (bytes + 4 <= end) {
        uint32_t half = 0;
        std::memcpy(&half, bytes, 4);
        h = rotate(h ^ uint64_t(half) * k1, 23) * k2 + k3;
        bytes += 4;
    }
    for (; bytes < end; ++bytes) {
        h = rotate(h ^ *bytes * k5, 11) * k1;
    }
    h = (h ^ h >> 33) * k2;
    h = (h ^ h >> 29) * k3;
    return h ^ h >> 32;
}

}  // namespace morvane
