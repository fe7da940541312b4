#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stream/RunSource.h"
#include "wave/AudioFile.h"
#include "wave/FlacHeaderReader.h"
#include "wave/FlacInfo.h"
#include "wave/WaveHeaderReader.h"
#include "wave/WaveInfo.h"

namespace morvane {

// What Open File's checks make of a file, without the board.
struct FileCheck {
    std::vector<std::string> messages;  // what Open File shows, in order
    bool pathFits = true;               // in the path field; else nothing was opened
    bool opened = false;                // the file opened and its header was read
    WaveCheck header;                   // a WAVE file's (any file that is not FLAC)
    bool flac = false;                  // a FLAC file: `flacHeader` and `flacInfo` hold its check
    FlacCheck flacHeader;
    FlacInfo flacInfo;
    bool formatRead = false;  // the file's rate was read: the rate button follows it
    int32_t rateIndex = -1;   // the rate button Open File selects
    int64_t fileSize = -1;

    // Whether Play streams it.
    bool passes() const { return opened && messages.empty(); }
};

// Open File's checks of the file at `path`, in Open File's order: the path
// field's limit, the open (which also tells a pipe, that cannot seek, from a
// file), the header reader's messages with the convert hint, and what Play
// needs of a file whose header passed: its "fmt " chunk, its "data" chunk,
// and a data offset inside the file. A file with no "fmt " chunk has no
// known format, so it is refused rather than played with another file's.
// A FLAC file (detectFormat()) gets the FLAC reader's checks instead, and
// `wave` its figures: the offset of "fLaC", the decoded stream's size
// (STREAMINFO's total samples x 6), its rate, bits and play time.
//
// `selectedRate` is the rate button selected before: a file at one of the
// six rates selects its own, any other keeps it. `wave` is the header
// reader's record (Open File keeps it from the file before). `file` is left
// open once it has opened; the caller closes it.
FileCheck checkFile(AudioFile& file, const std::string& path, int32_t selectedRate, WaveInfo& wave);

// The check of a run's later file at its turn: it plays when it still passes
// at the run's rate button `runRate`, as it is now.
TurnCheck checkAtTurn(int32_t runRate, int32_t selectedRate);

}  // namespace morvane
