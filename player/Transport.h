#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "player/PlayerState.h"

namespace morvane {

// Pause, seek, Next and Previous on the stream playing. Each runs on the
// user-interface thread and returns at once; the worker carries it out
// between blocks. The stream goes on from a new place: the board is never
// stopped or started again for them, and it gets silence (zero blocks) while
// paused and while the read-ahead refills after a seek.

enum class PlaybackState { Stopped, Playing, Paused };

// What front ends show of the stream playing: the window's controls, the
// terminal's progress line, the desktop's media controls. Kept up to date by
// the worker's window calls, so it is read on the user-interface thread.
struct Playback {
    PlaybackState state = PlaybackState::Stopped;
    std::string path;             // the file playing
    size_t runIndex = 0;          // its place in the stream's run of files
    size_t runCount = 0;          // the run's files; 1 for a stream of one file
    uint64_t positionMicros = 0;  // into the file playing, of what the board took
    uint64_t lengthMicros = 0;    // the file's play time; 0 when not known
    bool canSeek = false;         // a length is known and the stream runs
};
const Playback& playback(const PlayerState& state);

void pause(PlayerState& state);
void resume(PlayerState& state);
void togglePause(PlayerState& state);
// To `micros` into the file playing, on a frame boundary; past its end, to
// its last block.
void seekTo(PlayerState& state, uint64_t micros);
// From the position shown, clamped to the file playing.
void seekBy(PlayerState& state, int64_t micros);

// What Next or Previous did.
enum class Move {
    InStream,    // a seek inside the stream's run: the stream goes on
    EndsStream,  // the file to go to is outside the run: the stream is ending
                 // as by Stop, and the front end starts its queue at that file
                 // (runIndex + 1 for Next, runIndex - 1 for Previous) once
                 // the worker has ended
    None,        // nothing plays
};
// To the run's next file.
Move next(PlayerState& state);
// After 3 s of a file, back to its start; before that, to the file before.
Move previous(PlayerState& state);

}  // namespace morvane
