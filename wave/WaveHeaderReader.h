#pragma once

#include <string>
#include <vector>

#include "wave/AudioFile.h"
#include "wave/WaveInfo.h"

namespace morvane {

inline constexpr const char* kMsgNotAudio = "This is not a AUDIO file!";
inline constexpr const char* kMsgNotWave = "This file is not a WAVE data.";
inline constexpr const char* kMsgNotPcm = "This file is not a PCM data!";
inline constexpr const char* kMsgNotStereo = "This file is not a STEREO data!";
inline constexpr const char* kMsgNot24Bit = "Wave file must be 24bit!";
inline constexpr const char* kMsgRateError = "Sample rate error!";

struct WaveCheck {
    bool error = false;                 // some check failed
    bool passedRiff = false;            // the file began with "RIFF", so the chunk walk ran
    std::vector<std::string> messages;  // to be shown in this order
};

// Checks that a file is RIFF/WAVE, PCM, stereo, 24-bit, at most 192000 Hz, and
// finds its "data" chunk. Every failed check adds its own message; only a
// missing "RIFF" stops the reader.
class WaveHeaderReader {
  public:
    static WaveCheck read(AudioFile& file, WaveInfo& info);
};

}  // namespace morvane
