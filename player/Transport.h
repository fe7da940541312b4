#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "player/Playback.h"
#include "player/PlayerState.h"

namespace morvane {

// Pause, seek, Next and Previous on the stream playing. Each runs on the
// user-interface thread and returns at once; the worker carries it out
// between blocks. The stream goes on from a new place: the board is never
// stopped or started again for them, and it gets silence (zero blocks) while
// paused and while the read-ahead refills after a seek.
//
// What front ends show of it, Playback, is in player/Playback.h.

const Playback& playback(const PlayerState& state);

void pause(PlayerState& state);
void resume(PlayerState& state);
void togglePause(PlayerState& state);
// How far the arrow keys seek, in the window and the terminal alike: Left
// and Right the short step, Down and Up (the terminal's) the long one.
inline constexpr int64_t kShortSeekMicros = 10'000'000;
inline constexpr int64_t kLongSeekMicros = 60'000'000;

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
// `fileBefore`: the front end's list holds a file before the run; without
// one, the run's first file goes back to its start.
Move previous(PlayerState& state, bool fileBefore = true);

}  // namespace morvane
