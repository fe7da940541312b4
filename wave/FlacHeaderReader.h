#pragma once

#include <string>
#include <vector>

#include "wave/AudioFile.h"
#include "wave/FlacInfo.h"

namespace morvane {

struct FlacCheck {
    bool error = false;                 // some check failed
    bool damaged = false;               // no STREAMINFO could be read: no other check ran
    std::vector<std::string> messages;  // to be shown in this order
};

// Reads a FLAC file's STREAMINFO block with libFLAC, through `file`, and
// checks that the board can play it: stereo, at most 24 bits, at most
// 192000 Hz, each failed check with its message in that order, in the WAVE
// reader's words where the check is the same. `name` is the file as the
// messages name it. The stream begins at `flacOffset` (detectFormat()).
class FlacHeaderReader {
  public:
    static FlacCheck read(AudioFile& file, uint64_t flacOffset, const std::string& name,
                          FlacInfo& info);
};

}  // namespace morvane
