#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "texts/Texts.h"
#include "wave/AudioFile.h"
#include "wave/WaveInfo.h"

namespace morvane {

// A "fmt " chunk in the extensible form holding PCM: format tag 0xFFFE, an
// extension of at least 22 bytes, and the PCM sub-format. Converters write
// 24-bit PCM this way. The board takes only the plain form (tag 1), so such a
// file is refused like any other that is not PCM; this says what it holds.
struct ExtensiblePcm {
    uint16_t channels = 0;
    uint16_t bitsPerSample = 0;  // the sample container
    uint16_t validBits = 0;      // bits of the container the sample uses
    uint32_t sampleRate = 0;

    bool isStereo24() const { return channels == 2 && bitsPerSample == 24 && validBits == 24; }
};

struct WaveCheck {
    bool error = false;                 // some check failed
    bool passedRiff = false;            // the file began with "RIFF", so the chunk walk ran
    bool rf64 = false;                  // "RF64" (or "BW64"): sizes over 4 GiB in "ds64"
    bool sawFormat = false;             // the walk met a "fmt " chunk
    bool sawData = false;               // the walk met the "data" chunk
    std::vector<std::string> messages;  // to be shown in this order
    // The last "fmt " chunk of the walk, when it was extensible PCM (never
    // passes: its format tag is not 1).
    std::optional<ExtensiblePcm> extensiblePcm;
};

// The highest sample rate the board plays.
inline constexpr uint32_t kMaxSampleRateHz = 192000;

// Checks that a file is RIFF/WAVE (or RF64/WAVE, its form over 4 GiB), PCM, stereo, 24-bit, at most
// 192000 Hz, and finds its "data" chunk. Every failed check adds its own message; only a missing
// "RIFF" stops the reader.
class WaveHeaderReader {
  public:
    static WaveCheck read(AudioFile& file, WaveInfo& info);
};

}  // namespace morvane
