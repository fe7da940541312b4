#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/fuzz/FlacOpeningProbe.h"
#include "tests/fuzz/FlacSeeds.h"
#include "tests/fuzz/WaveHeaderProbe.h"
#include "tests/fuzz/WaveSeeds.h"

// The fuzz targets' checks in the ordinary suite (and so under the sanitizer
// builds too): over each target's seeds, and over every input a fuzzing run
// of either target ever found, which scripts/fuzz keeps in
// tests/fuzz/regressions/.

namespace morvane::test {

namespace {

std::vector<std::pair<std::string, std::vector<uint8_t>>> foundInputs() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(MORVANE_FUZZ_REGRESSIONS)) {
        if (!entry.is_regular_file() || entry.path().filename().string().front() == '.') {
            continue;
        }
        std::ifstream f(entry.path(), std::ios::binary);
        inputs.emplace_back(entry.path().string(),
                            std::vector<uint8_t>((std::istreambuf_iterator<char>(f)),
                                                 std::istreambuf_iterator<char>()));
    }
    return inputs;
}

TEST(FuzzReplay, WaveSeedsKeepEveryRule) {
    for (const auto& [name, bytes] : waveSeeds()) {
        EXPECT_EQ(probeWaveHeaderReader(bytes.data(), bytes.size()), "") << name;
    }
}

TEST(FuzzReplay, FlacSeedsKeepEveryRule) {
    for (const auto& [name, bytes] : flacSeeds()) {
        ASSERT_FALSE(bytes.empty()) << name;
        EXPECT_EQ(probeFlacOpening(bytes.data(), bytes.size()), "") << name;
    }
}

TEST(FuzzReplay, FoundInputsStayFixedForBothTargets) {
    const auto inputs = foundInputs();
    EXPECT_FALSE(inputs.empty()) << "no inputs in " << MORVANE_FUZZ_REGRESSIONS;
    for (const auto& [name, bytes] : inputs) {
        EXPECT_EQ(probeWaveHeaderReader(bytes.data(), bytes.size()), "") << name;
        EXPECT_EQ(probeFlacOpening(bytes.data(), bytes.size()), "") << name;
    }
}

}  // namespace
}  // namespace morvane::test
