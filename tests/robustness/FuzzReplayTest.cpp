/*
 * Replays stored and generated inputs through the three probes, for wave headers, FLAC openings
 * and cue sheets, as ordinary tests. A probe answers with a string: empty means the input passed,
 * and other text is printed by the failed comparison beside the input's name. Seeds go only to
 * their own format's probe, while the regression files are loaded once and go to all three.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/fuzz/CueSeeds.h"
#include "tests/fuzz/CueSheetProbe.h"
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

// Pairs each file's path, used to name it in a failure, with its whole contents. Order is whatever
// the directory iteration gives, so no test may depend on it. A directory that can't be opened
// throws, which fails the calling test.
std::vector<std::pair<std::string, std::vector<uint8_t>>> foundInputs() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(MORVANE_FUZZ_REGRESSIONS)) {
        // Subdirectories and dot files, such as .gitignore, are not inputs.
        if (!entry.is_regular_file() || entry.path().filename().string().front() == '.') {
            continue;
        }
        // Binary mode keeps line endings untranslated on Windows, so the probes get the exact
        // bytes.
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
        // An empty seed ends the test here, leaving later seeds unprobed.
        ASSERT_FALSE(bytes.empty()) << name;
        EXPECT_EQ(probeFlacOpening(bytes.data(), bytes.size()), "") << name;
    }
}

// The generated seeds, and FLAC's own sheets that seed the fuzzer too.
TEST(FuzzReplay, CueSeedsKeepEveryRule) {
    for (const auto& [name, bytes] : cueSeeds()) {
        EXPECT_EQ(probeCueSheetReader(bytes.data(), bytes.size()), "") << name;
    }
    size_t sheets = 0;
    for (const auto& entry : std::filesystem::directory_iterator(MORVANE_CUESHEETS)) {
        std::ifstream f(entry.path(), std::ios::binary);
        // Without the extra parentheses around the first iterator this would declare a function.
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)),
                                         std::istreambuf_iterator<char>());
        EXPECT_EQ(probeCueSheetReader(bytes.data(), bytes.size()), "") << entry.path();
        ++sheets;
    }
    // An empty directory would otherwise pass with nothing probed.
    EXPECT_GT(sheets, 0u);
}

TEST(FuzzReplay, FoundInputsStayFixedForEveryTarget) {
    const auto inputs = foundInputs();
    EXPECT_FALSE(inputs.empty()) << "no inputs in " << MORVANE_FUZZ_REGRESSIONS;
    // A failed expectation doesn't stop the loop, so one run reports every input and probe that
    // fails.
    for (const auto& [name, bytes] : inputs) {
        EXPECT_EQ(probeWaveHeaderReader(bytes.data(), bytes.size()), "") << name;
        EXPECT_EQ(probeFlacOpening(bytes.data(), bytes.size()), "") << name;
        EXPECT_EQ(probeCueSheetReader(bytes.data(), bytes.size()), "") << name;
    }
}

}  // namespace
}  // namespace morvane::test
