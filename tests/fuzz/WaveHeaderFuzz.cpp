// libFuzzer entry for the WAVE header reader: every input is a file's bytes.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/WaveHeaderProbe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string broken = morvane::test::probeWaveHeaderReader(data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "WAVE header reader: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
