#pragma once

#include <string>

#include "wave/FlacDecoder.h"

namespace morvane {

// What is said of a FLAC file that played damaged (FlacOutcome::Verdict::
// Damaged): the frames that could not be decoded, the audio its frames hold
// past the length STREAMINFO gives, or else the signature that did not
// match. `file` names the file.
std::string flacDamageReport(const std::string& file, const FlacOutcome& outcome);

}  // namespace morvane
