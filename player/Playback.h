#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace morvane {

// Whether the stream is stopped, playing or paused: what Play, Pause and
// Stop have made of it.
enum class TransportMode { Stopped, Playing, Paused };

// What front ends show of the stream playing: the window's controls, the
// terminal's progress line, the desktop's media controls. Kept up to date by
// the worker's window calls, so it is read on the user-interface thread.
struct Playback {
    TransportMode state = TransportMode::Stopped;
    std::string path;             // the file playing
    size_t runIndex = 0;          // its place in the stream's run of files
    size_t runCount = 0;          // the run's files; 1 for a stream of one file
    uint64_t positionMicros = 0;  // into the file playing, of what the board took
    uint64_t lengthMicros = 0;    // the file's play time; 0 when not known
    bool canSeek = false;         // a length is known and the stream runs
    uint64_t seeks = 0;           // moves asked so far, each a seek or a change of file
    // A move is asked, and the worker has told no place from after it yet:
    // the position is where the move goes.
    bool moving = false;
};

}  // namespace morvane
