#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace morvane::test {

// Starting inputs for fuzzing the header reader, named: the kinds of file the
// tests build with WaveFixture (good files at each rate, the formats the
// player refuses, extra chunks, odd sizes), cut to a few sample bytes since
// the reader never reads them, and the same files cut short at each header
// boundary.
std::vector<std::pair<std::string, std::vector<uint8_t>>> waveSeeds();

}  // namespace morvane::test
