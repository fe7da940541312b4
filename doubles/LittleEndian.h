#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Little-endian fields as RIFF files and USB descriptors carry them, for the
// tests that build either byte by byte.

namespace morvane::test {

inline void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

inline void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Overwrites the four bytes at `at`.
inline void put32At(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) {
        out[at + i] = uint8_t(v >> (8 * i));
    }
}

}  // namespace morvane::test
