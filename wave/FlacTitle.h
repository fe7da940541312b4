#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "wave/AudioFile.h"

namespace morvane {

// The TITLE tag of the FLAC stream at `flacOffset` of the open `file` (its
// first, when it has several), as libFLAC's metadata reader finds it in the
// VORBIS_COMMENT block; nothing when there is none, or it is empty, or the
// metadata cannot be read. UTF-8, as the tag is. The file's position
// afterwards is anywhere.
std::optional<std::string> readFlacTitle(AudioFile& file, uint64_t flacOffset);

}  // namespace morvane
