#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/WaveFixture.h"

namespace morvane::test {

// The data chunk of a WaveFixture file as the board must get it: in whole
// blocks, the last one filled up with zeros.
inline std::vector<uint8_t> expectedStream(uint64_t dataBytes, uint32_t blockSize) {
    std::vector<uint8_t> out(size_t((dataBytes / blockSize + 1) * blockSize), 0);
    for (uint64_t i = 0; i < dataBytes; ++i) {
        out[size_t(i)] = sampleByte(i);
    }
    return out;
}

}  // namespace morvane::test
