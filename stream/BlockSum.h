#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace morvane {

// A quick 64-bit sum of a block's bytes, taken when the block is queued and
// again once the board has taken it, to find the block that changed in
// between. It proves nothing by itself (the MD5 over the whole file does,
// DeliveryCheck), but any change within one 8-byte word shows: each of its
// four lanes goes through an odd multiply, which loses no bit. A few
// nanoseconds a kilobyte, so the streaming worker can afford it twice a block.
inline uint64_t blockSum(const uint8_t* bytes, size_t n) {
    constexpr uint64_t kOdd = 0x9E3779B97F4A7C15ull;
    uint64_t lane[4] = {1, 2, 3, 4};
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        for (size_t l = 0; l < 4; ++l) {
            uint64_t word = 0;
            std::memcpy(&word, bytes + i + 8 * l, 8);
            lane[l] = (lane[l] + word) * kOdd;
        }
    }
    for (; i < n; ++i) {
        lane[0] = (lane[0] + bytes[i]) * kOdd;
    }
    auto rotate = [](uint64_t v, int by) { return v << by | v >> (64 - by); };
    return lane[0] ^ rotate(lane[1], 16) ^ rotate(lane[2], 32) ^ rotate(lane[3], 48) ^ n;
}

}  // namespace morvane
