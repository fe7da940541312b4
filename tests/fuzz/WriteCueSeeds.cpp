// Writes the cue sheet fuzzer's starting corpus: cue_fuzz_seeds DIR
#include <cstdio>
#include <fstream>

#include "tests/fuzz/CueSeeds.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    for (const auto& [name, bytes] : morvane::test::cueSeeds()) {
        // Binary mode keeps the line ends and the UTF-16 bytes as they are. DIR must exist, since
        // ofstream makes no directories.
        std::ofstream f(std::string(argv[1]) + "/seed-" + name + ".cue", std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // A failed open leaves the stream failed, so this test catches it too.
        if (!f) {
            std::fprintf(stderr, "cannot write %s in %s\n", name.c_str(), argv[1]);
            return 1;
        }
    }
    return 0;
}
