#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/WaveFixture.h"
#include "wave/LocalAudioFile.h"

namespace morvane {

// Bytes that show a read from the wrong place.
inline std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = test::sampleByte(i);
    }
    return bytes;
}

// The cause code of an open that must fail.
inline uint32_t causeOfOpening(const std::string& path) {
    LocalAudioFile file;
    uint32_t cause = 0;
    EXPECT_FALSE(file.open(path, cause)) << path;
    EXPECT_FALSE(file.isOpen());
    return cause;
}

}  // namespace morvane
