#pragma once

#include "wave/AudioFile.h"
#include "wave/AudioTags.h"

namespace morvane {

// The tags of a RIFF or RF64 WAVE file's LIST/INFO chunk, before or after
// its data: INAM (title), IART (artist), IPRD (album) and IPRT (track
// number). Rippers write them in UTF-8 or in the ANSI code page: text that
// is not UTF-8 is read as Windows-1252. Empty tags when the file has none.
// The file is open; its position afterwards is anywhere.
AudioTags readWaveTags(AudioFile& file);

}  // namespace morvane
