#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/PlayQueue.h"
#include "player/SheetCheck.h"
#include "wave/AudioFile.h"

namespace morvane {

// The entries of a sheet checked: one a track, the hidden track before
// track 1 first; a sheet that cannot be read is one entry that fails, with
// why. A track fails when a file it has frames of cannot play.
std::vector<QueuedFile> albumEntries(AudioFile& file, const SheetCheck& sheet,
                                     const std::string& sheetPath);

// What the path `path` makes when it joins the list, checked as Open File
// checks it from the rate button `selectedRate`: a cue sheet's tracks, a
// FLAC file's when it carries its album's sheet, else the file itself with
// what its tags say. Read once, here, never at the entry's turn.
std::vector<QueuedFile> entriesOf(AudioFile& file, const std::string& path, int32_t selectedRate);

}  // namespace morvane
