#pragma once

#include <cstdint>

#include "wave/AudioFile.h"

namespace morvane {

// What a file holds, by its first bytes. Anything that is not FLAC goes to
// the WAVE header reader, which has the words for every other file.
enum class AudioFormat {
    Flac,   // "fLaC", or an ID3v2 tag and then "fLaC"
    Other,  // for the WAVE header reader
};

struct DetectedFormat {
    AudioFormat format = AudioFormat::Other;
    // Flac: the offset of "fLaC", after the ID3v2 tag some taggers put first.
    uint64_t flacOffset = 0;
};

// Reads the file's first bytes from offset 0; the position afterwards is
// anywhere. A read error or a short file counts as Other: the WAVE reader
// then says what the file is not.
DetectedFormat detectFormat(AudioFile& file);

}  // namespace morvane
