// libFuzzer entry for the cue sheet reader: every input is a sheet's bytes.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/CueSheetProbe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string broken = morvane::test::probeCueSheetReader(data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "cue sheet reader: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
