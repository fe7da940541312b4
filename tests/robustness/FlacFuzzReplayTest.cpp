#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/fuzz/FlacOpeningProbe.h"
#include "tests/fuzz/FlacSeeds.h"

// The FLAC fuzz target's checks in the ordinary suite (and so under the
// sanitizer builds too): over its seeds, and over every input a fuzzing run
// found, of either target, which scripts/fuzz keeps in tests/fuzz/regressions/.

namespace morvane::test {
namespace {

TEST(FlacFuzzReplay, SeedsKeepEveryRule) {
    for (const auto& [name, bytes] : flacSeeds()) {
        ASSERT_FALSE(bytes.empty()) << name;
        EXPECT_EQ(probeFlacOpening(bytes.data(), bytes.size()), "") << name;
    }
}

TEST(FlacFuzzReplay, FoundInputsStayFixed) {
    for (const auto& entry : std::filesystem::directory_iterator(MORVANE_FUZZ_REGRESSIONS)) {
        if (!entry.is_regular_file() || entry.path().filename().string().front() == '.') {
            continue;
        }
        std::ifstream f(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)),
                                         std::istreambuf_iterator<char>());
        EXPECT_EQ(probeFlacOpening(bytes.data(), bytes.size()), "") << entry.path();
    }
}

}  // namespace
}  // namespace morvane::test
