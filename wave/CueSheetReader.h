#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "wave/CueSheet.h"

namespace morvane {

// The largest sheet read: a sheet of 99 tracks with every field filled is a
// few dozen KiB.
inline constexpr size_t kCueSheetMaxBytes = size_t(1) << 20;
// The longest line read, in bytes of UTF-8.
inline constexpr size_t kCueLineMaxBytes = 4096;
// A sheet of a CD (one with the disc's CATALOG number or REM DISCID) holds
// at most this many tracks; any other sheet as many as it lists.
inline constexpr uint32_t kCueCdMaxTracks = 99;

struct CueRead {
    std::optional<CueSheet> sheet;  // when it was read
    CueRefusal refusal;             // else why not
};

// Reads a cue sheet from its bytes (cueTextAsUtf8()): FILE, TRACK, INDEX,
// PREGAP, POSTGAP, TITLE, PERFORMER, SONGWRITER, REM GENRE/DATE/COMMENT/
// DISCID, CATALOG, ISRC and FLAGS, keywords in any case; other REMs and
// unknown commands are passed over. Tracks that are not AUDIO are left out,
// and so is a FILE that holds only such tracks. The first fault found
// refuses the whole sheet.
CueRead readCueSheet(const std::string& bytes);

}  // namespace morvane
