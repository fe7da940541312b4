#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvane {

// A cue frame is 1/75 s, a CD sector's worth of sound. At each of the board's
// six rates it is a whole number of samples (588 at 44.1k ... 2560 at 192k),
// so every position a sheet gives is exact to the sample.
inline constexpr uint32_t kCueFramesPerSecond = 75;

// One INDEX line: its number and its position in the track's file.
struct CueIndex {
    uint32_t number = 0;
    uint64_t position = 0;  // cue frames, or samples when the sheet's are
    size_t file = 0;        // the FILE it was given under
    uint32_t line = 0;
};

// One AUDIO track as the sheet gives it.
struct CueTrack {
    uint32_t number = 0;
    uint32_t line = 0;  // of its TRACK line
    size_t file = 0;    // the FILE its INDEX 01 was given under
    std::string title, performer, songwriter, isrc, flags;
    uint64_t pregap = 0;   // PREGAP: silence not in the file, before its first index
    uint64_t postgap = 0;  // POSTGAP: silence after it
    // In the sheet's order; the numbers rise one by one, from 00 (the
    // pregap in the file) or 01. INDEX 00 may lie in the file before the
    // one INDEX 01 is in (EAC's layout, with the gaps appended).
    std::vector<CueIndex> indexes;

    const CueIndex* index(uint32_t number) const {
        for (const CueIndex& i : indexes) {
            if (i.number == number) {
                return &i;
            }
        }
        return nullptr;
    }
};

struct CueFile {
    std::string name;  // as the sheet gives it
    std::string type;  // WAVE, FLAC, MP3, AIFF, BINARY, MOTOROLA ... upper case
    uint32_t line = 0;
};

// A cue sheet read: the album's fields, its files in order and its audio
// tracks in order. A FILE that holds only tracks that are not audio (a data
// track's image) is not among the files.
struct CueSheet {
    std::string title, performer, songwriter;
    std::string genre, date, comment, discId, catalog;
    std::vector<CueFile> files;
    std::vector<CueTrack> tracks;
    // Positions are in samples, not cue frames (a FLAC CUESHEET block's).
    bool positionsInSamples = false;
    // The tracks left out because they are not audio, said once:
    // "track 2 (MODE1/2352), track 3 (MODE1/2352)"; empty when none.
    std::string leftOut;
};

// Why a sheet is refused: the line it is about (0: the sheet as a whole)
// and what is wrong with it.
struct CueRefusal {
    uint32_t line = 0;
    std::string message;
};

// "mm:ss:ff" of a count of cue frames, minutes at least two digits; with
// `beforeFrames` '.', "mm:ss.ff", as a listing of tracks gives it.
std::string cueTimeText(uint64_t frames, char beforeFrames = ':');

}  // namespace morvane
