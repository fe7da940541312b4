#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace morvane::test {

// Starting inputs for fuzzing the cue sheet reader, named, beside FLAC's
// sheets in tests/wave/cuesheets: the layouts rippers write (one image, one
// file a track with the gaps appended or prepended), every command, the
// encodings, and the refusals.
std::vector<std::pair<std::string, std::vector<uint8_t>>> cueSeeds();

}  // namespace morvane::test
