// libFuzzer entry for the FLAC opening path: every input is a file's bytes.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/FlacOpeningProbe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string broken = morvane::test::probeFlacOpening(data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "FLAC opening path: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
