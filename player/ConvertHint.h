#pragma once

#include <optional>
#include <string>

#include "wave/WaveHeaderReader.h"

namespace morvane {

// The message shown after the header reader's own when it refused a file
// that holds extensible PCM: what the file holds and, when rewriting it in
// the plain form is all the board needs, the sox command that does so.
// Nothing for any other file, extensible ones with other samples included.
std::optional<std::string> convertHint(const WaveCheck& check, const std::string& path);

// The name suggested for the converted copy of `path`.
std::string convertedPath(const std::string& path);

}  // namespace morvane
