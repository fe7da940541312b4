#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/FileCheck.h"
#include "wave/AudioFile.h"
#include "wave/CueAlbum.h"
#include "wave/CueSheet.h"

namespace morvane {

// One FILE of a sheet: where it is, and what Open File's checks say of it.
struct SheetFile {
    std::string path;  // the sheet's name for it, from the sheet's folder
    uint32_t line = 0;
    bool checked = false;               // Open File's checks ran (not for a BINARY file)
    bool typeRefused = false;           // refused for what the sheet says it is (BINARY, MP3)
    FileCheck check;                    // when checked
    WaveInfo wave;                      // its figures, when checked
    std::vector<std::string> messages;  // why it cannot play, each naming the sheet and line
    bool playable = false;
};

// A cue sheet as Open File takes it: read, each file checked, the album laid
// out. A file that cannot play refuses only its own tracks.
struct SheetCheck {
    bool read = false;                  // the sheet was read and laid out
    bool embedded = false;              // the sheet is inside a FLAC file, its one file
    std::vector<std::string> messages;  // why not, naming the sheet and the line
    CueSheet sheet;
    std::vector<SheetFile> files;
    std::vector<AlbumTrack> tracks;

    // Every track of the album can play.
    bool passes() const;
};

// Whether `path` names a cue sheet: its extension is ".cue", in any case.
bool isCueSheetPath(const std::string& path);

// Reads the sheet at `path` through `file` (closed afterwards) and checks
// each of its files through `file` as Open File would, with the rate button
// `selectedRate` selected before.
SheetCheck checkSheet(AudioFile& file, const std::string& path, int32_t selectedRate);

// A FLAC file that carries its album's sheet (readFlacTags()): the sheet
// laid out over the file, which is checked as Open File checks it. Neither
// `embedded` nor any message when the file is not FLAC or carries no sheet:
// it is then a file like any other.
SheetCheck checkFlacSheet(AudioFile& file, const std::string& path, int32_t selectedRate);

// The folder part of `path` with the sheet's name for a file after it; a
// name that is absolute stays as it is. Sheets written on Windows separate
// folders with backslashes; every platform here takes forward ones.
std::string sheetFilePath(const std::string& sheetPath, const std::string& name);

}  // namespace morvane
