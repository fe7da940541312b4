#pragma once

#include <optional>
#include <string>

#include "wave/WaveHeaderReader.h"

namespace morvane {

// "This file holds <bits>-bit <channels> PCM ...", channels as "mono",
// "stereo" or "<n>-channel".
inline constexpr const char* kMsgExtensiblePcm =
    "This file holds %u-bit %s PCM in the extensible WAVE format, as sox and ffmpeg write it.";
// Followed by the file and the converted copy, each quoted for the shell.
inline constexpr const char* kMsgConvertWithSox = " Convert it with: sox ";
inline constexpr const char* kMsgConvertToPcm = " -t wavpcm ";

// The message shown after the header reader's own when it refused a file
// that holds extensible PCM: what the file holds and, when rewriting it in
// the plain form is all the board needs, the sox command that does so.
// Nothing for any other file, extensible ones with other samples included.
std::optional<std::string> convertHint(const WaveCheck& check, const std::string& path);

// The name suggested for the converted copy of `path`.
std::string convertedPath(const std::string& path);

}  // namespace morvane
