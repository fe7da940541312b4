#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/WaveFixture.h"

namespace morvane::test {

// What the board must receive for a data chunk of `chunkBytes` sample bytes:
// whole blocks of the chunk in order, then one block with the rest followed by
// zeros (all zeros when the chunk ends on a block).
inline std::vector<std::vector<uint8_t>> expectedTransfers(uint64_t chunkBytes,
                                                           uint32_t blockSize) {
    std::vector<std::vector<uint8_t>> out;
    for (uint64_t at = 0;; at += blockSize) {
        std::vector<uint8_t> block(blockSize, 0);
        const uint64_t n = chunkBytes - at < blockSize ? chunkBytes - at : blockSize;
        for (uint64_t i = 0; i < n; ++i) {
            block[i] = sampleByte(at + i);
        }
        out.push_back(std::move(block));
        if (n < blockSize) {
            return out;
        }
    }
}

}  // namespace morvane::test
