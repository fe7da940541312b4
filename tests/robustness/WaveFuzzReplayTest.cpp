#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/fuzz/WaveHeaderProbe.h"
#include "tests/fuzz/WaveSeeds.h"

// The fuzz target's checks in the ordinary suite (and so under the sanitizer
// builds too): over the fuzzer's seeds, and over every input a fuzzing run
// ever found, which scripts/fuzz keeps in tests/fuzz/regressions/.

namespace morvane::test {
namespace {

TEST(WaveFuzzReplay, SeedsKeepEveryRule) {
    for (const auto& [name, bytes] : waveSeeds()) {
        EXPECT_EQ(probeWaveHeaderReader(bytes.data(), bytes.size()), "") << name;
    }
}

TEST(WaveFuzzReplay, FoundInputsStayFixed) {
    size_t replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(MORVANE_FUZZ_REGRESSIONS)) {
        if (!entry.is_regular_file() || entry.path().filename().string().front() == '.') {
            continue;
        }
        std::ifstream f(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)),
                                         std::istreambuf_iterator<char>());
        EXPECT_EQ(probeWaveHeaderReader(bytes.data(), bytes.size()), "") << entry.path();
        ++replayed;
    }
    EXPECT_GT(replayed, 0u) << "no inputs in " << MORVANE_FUZZ_REGRESSIONS;
}

}  // namespace
}  // namespace morvane::test
