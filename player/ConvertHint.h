#pragma once

#include <optional>
#include <string>

#include "wave/WaveHeaderReader.h"

namespace morvane {

// The message shown after the header reader's own when it refused a file
// that holds extensible PCM: what the file holds and, when rewriting it in
// the plain form is all the board needs, the sox command that does so.
// For a plain 16-bit stereo PCM file refused only for its bits, the flac
// command that makes a FLAC copy the board plays shifted to 24 bits.
// Nothing for any other file, extensible ones with other samples included.
// `wave` is the header reader's record of the file.
std::optional<std::string> convertHint(const WaveCheck& check, const WaveInfo& wave,
                                       const std::string& path);

// The name suggested for the converted copy of `path`.
std::string convertedPath(const std::string& path);

}  // namespace morvane
