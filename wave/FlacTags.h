#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wave/AudioFile.h"
#include "wave/AudioTags.h"
#include "wave/CueSheet.h"

namespace morvane {

// A picture a FLAC file carries in a PICTURE block.
struct FlacPicture {
    std::string mimeType;  // "image/jpeg", "image/png" ...
    std::vector<uint8_t> data;
};

// What a FLAC file's metadata says beside STREAMINFO.
struct FlacTags {
    AudioTags tags;  // the first of each comment, names in any case
    // The album's sheet inside the file: a CUESHEET comment's text naming
    // one FILE (it has the titles), else the CUESHEET block that metaflac
    // --import-cuesheet-from writes. Its one file is the FLAC file itself.
    std::optional<CueSheet> cueSheet;
    // Why a CUESHEET comment was not taken, when there is one.
    std::optional<CueRefusal> cueCommentRefusal;
    std::optional<FlacPicture> frontCover;  // PICTURE of type 3
};

// The tags, sheet and cover of the FLAC stream at `flacOffset` of the open
// `file`, as libFLAC's metadata reader finds them; nothing when the metadata
// cannot be read. The file's position afterwards is anywhere.
std::optional<FlacTags> readFlacTags(AudioFile& file, uint64_t flacOffset);

// A sheet from a FLAC CUESHEET block's tracks, as `readFlacTags` reads one:
// positions in samples, the lead-out left out, the tracks that are not
// audio left out. Nothing when its tracks or indexes are out of order or a
// track has no index 1.
struct FlacCueTrackData {
    uint32_t number = 0;
    uint64_t offset = 0;  // samples
    bool audio = true;
    bool preEmphasis = false;
    std::string isrc;
    std::vector<std::pair<uint32_t, uint64_t>> indexes;  // number, offset from the track's
};
std::optional<CueSheet> cueSheetOfFlacTracks(const std::vector<FlacCueTrackData>& tracks);

}  // namespace morvane
