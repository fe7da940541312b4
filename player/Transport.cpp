#include "player/Transport.h"

#include <algorithm>

#include "player/Commands.h"

namespace morvane {

namespace {

// Previous goes back to the file's start once this much of it has played.
constexpr uint64_t kRestartAfterMicros = 3000000;

// A stream runs, and Stop has not been pressed.
bool running(const PlayerState& state) {
    return state.playing.state != TransportMode::Stopped && state.requests.running();
}

// Goes to `micros` into file `index` of the stream's run.
void moveToMicros(PlayerState& state, size_t index, uint64_t micros) {
    state.requests.requestMove(index, micros);  // the worker looks up at once
    state.playing.runIndex = index;
    state.playing.positionMicros = micros;
    state.playing.moving = true;
    ++state.playing.seeks;
    state.playbackChanged();
}

// Outside the run: the stream ends as by Stop.
Move endStream(PlayerState& state) {
    stop(state);
    return Move::EndsStream;
}

}  // namespace

const Playback& playback(const PlayerState& state) {
    return state.playing;
}

void pause(PlayerState& state) {
    if (!running(state) || state.playing.state == TransportMode::Paused) {
        return;
    }
    state.requests.requestPause(true);
    state.playing.state = TransportMode::Paused;
    state.view.showPaused(true);
    state.playbackChanged();
}

void resume(PlayerState& state) {
    if (!running(state) || state.playing.state != TransportMode::Paused) {
        return;
    }
    state.requests.requestPause(false);
    state.playing.state = TransportMode::Playing;
    state.view.showPaused(false);
    state.playbackChanged();
}

void togglePause(PlayerState& state) {
    if (state.playing.state == TransportMode::Paused) {
        resume(state);
    } else {
        pause(state);
    }
}

void seekTo(PlayerState& state, uint64_t micros) {
    if (!running(state) || !state.playing.canSeek) {
        return;
    }
    moveToMicros(state, state.playing.runIndex, std::min(micros, state.playing.lengthMicros));
}

void seekBy(PlayerState& state, int64_t micros) {
    const Playback& p = state.playing;
    const uint64_t now = std::min(p.positionMicros, p.lengthMicros);
    const uint64_t to = micros < 0 ? now - std::min(now, uint64_t(-(micros + 1)) + 1)
                                   : now + std::min(uint64_t(micros), p.lengthMicros - now);
    seekTo(state, to);
}

Move next(PlayerState& state) {
    if (!running(state)) {
        return Move::None;
    }
    if (state.playing.runIndex + 1 < state.playing.runCount) {
        moveToMicros(state, state.playing.runIndex + 1, 0);
        return Move::InStream;
    }
    return endStream(state);
}

Move previous(PlayerState& state, bool fileBefore) {
    if (!running(state)) {
        return Move::None;
    }
    // A file of unknown length still goes back to its start, and so does
    // the list's first file: the board plays on rather than stop and start.
    if (state.playing.positionMicros > kRestartAfterMicros ||
        (state.playing.runIndex == 0 && !fileBefore)) {
        moveToMicros(state, state.playing.runIndex, 0);
        return Move::InStream;
    }
    if (state.playing.runIndex > 0) {
        moveToMicros(state, state.playing.runIndex - 1, 0);
        return Move::InStream;
    }
    return endStream(state);
}

}  // namespace morvane
