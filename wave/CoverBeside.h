#pragma once

#include <optional>
#include <string>

#include "wave/AudioFile.h"

namespace morvane {

// The album's cover as rippers and shops leave it beside the audio files:
// cover.jpg, else folder.jpg, in the folder of `path` (either name with a
// capital too, for file systems that tell case). The first that `probe`
// can open for reading; nothing when none can. `probe` is closed after.
std::optional<std::string> coverBeside(AudioFile& probe, const std::string& path);

}  // namespace morvane
