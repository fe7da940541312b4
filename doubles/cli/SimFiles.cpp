// The file layer of morvane-play-simboard: the real one, whose reads the
// tests that start the program in a child process can make stall:
//
//   MORVANE_SIM_STALLS=AT:MS[,AT:MS...]   the read reaching byte AT of what is
//                                         read after an open (for a stream, of
//                                         the data chunk) is held MS ms, once

#include <cstdlib>
#include <string>
#include <vector>

#include "cli/FileLayer.h"
#include "doubles/FaultyAudioFile.h"

namespace morvane::cli {

std::unique_ptr<AudioFile> makeFileLayer() {
    auto file = std::make_unique<FaultyAudioFile>();
    std::vector<FaultyAudioFile::Stall> stalls;
    if (const char* text = std::getenv("MORVANE_SIM_STALLS")) {
        for (const char* p = text; *p != '\0';) {
            char* end = nullptr;
            FaultyAudioFile::Stall stall;
            stall.at = std::strtoull(p, &end, 10);
            if (*end != ':') {
                break;
            }
            stall.lasts = std::chrono::milliseconds(std::strtoul(end + 1, &end, 10));
            stalls.push_back(stall);
            p = *end == ',' ? end + 1 : end;
        }
    }
    file->setStalls(std::move(stalls));
    return file;
}

}  // namespace morvane::cli
