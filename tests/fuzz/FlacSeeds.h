#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace morvane::test {

// Starting inputs for fuzzing the FLAC opening path, named: small files
// libFLAC's encoder makes at each depth the board takes, with and without a
// total and a signature, after an ID3v2 tag, the kinds Open File refuses,
// and a file with a damaged frame.
std::vector<std::pair<std::string, std::vector<uint8_t>>> flacSeeds();

}  // namespace morvane::test
