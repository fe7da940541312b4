#pragma once

// The board's six sample rates, one row each, in the order of the window's
// rate buttons: a row's place in the table is the rate index. Everything that
// depends on the rate reads it from here: the buttons' labels, --rate, the
// rate a file selects, the rate code the board is sent and the size of the
// bulk transfers.

#include <array>
#include <cstddef>
#include <cstdint>

namespace morvane {

struct Rate {
    uint32_t hz;         // a file at this rate selects the row
    const char* label;   // the rate button's text and the name --rate takes
    uint8_t code;        // what VR_CONFIG tells the board
    uint32_t blockSize;  // bytes per bulk transfer
};

// The board numbers its rates from 44.1k up. The two fastest rates get twice
// the block, so that a block lasts about as long at every rate: blockSize /
// (hz x 6 bytes a frame) is the same at 192k and 96k, and 96/44.1 times that
// at 44.1k, the longest.
inline constexpr std::array<Rate, 6> kRates = {{
    {192000, "192k", 5, 0xC000},
    {176400, "176.4k", 4, 0xC000},
    {96000, "96k", 3, 0x6000},
    {88200, "88.2k", 2, 0x6000},
    {48000, "48k", 1, 0x6000},
    {44100, "44.1k", 0, 0x6000},
}};

inline constexpr int kRateCount = static_cast<int>(kRates.size());

static_assert(uint64_t(kRates[0].blockSize) * kRates[2].hz ==
                  uint64_t(kRates[2].blockSize) * kRates[0].hz,
              "a block at 192k lasts as long as one at 96k");

// The block size of a stream started with no rate button selected: the small
// block of the rates below 176.4k, as the slowest has it.
inline constexpr uint32_t kBlockSizeWithoutRate = kRates.back().blockSize;

inline constexpr bool isRateIndex(int rateIndex) {
    return rateIndex >= 0 && rateIndex < kRateCount;
}

inline constexpr uint8_t rateCode(int rateIndex) {
    return kRates[static_cast<std::size_t>(rateIndex)].code;
}

// Rate button for a file's sample rate, or -1 when the board has no such rate.
int rateIndexForHz(uint32_t hz);

}  // namespace morvane
