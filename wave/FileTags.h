#pragma once

#include <optional>
#include <string>

#include "wave/AudioFile.h"
#include "wave/AudioTags.h"
#include "wave/CueSheet.h"
#include "wave/FlacTags.h"

namespace morvane {

// What a file says of itself for the list and the media controls: read once,
// when it joins the list, never at its turn.
struct FileTags {
    AudioTags tags;                            // Vorbis comments, or LIST/INFO
    std::optional<CueSheet> sheet;             // a FLAC file's own sheet
    std::optional<FlacPicture> embeddedCover;  // a FLAC file's front cover
    std::optional<std::string> coverFile;      // else cover.jpg or folder.jpg beside it
};

// The tags of the FLAC or WAVE file at `path`, opened through `file` and
// closed again; empty ones for a file that cannot be opened or read.
FileTags readFileTags(AudioFile& file, const std::string& path);

}  // namespace morvane
