#pragma once

#include <cstdint>

#include "stream/TransportRequests.h"

namespace morvane {

// Where one stream stands, as its worker alone keeps it: its phase, whether
// the board gets the stream's bytes or silence, and the moves taken.
//
// Starting: the ring is being filled. Streaming: each completed block is
// refilled. Draining: the block holding the stream's end has been read, and
// the ring empties. Stopping: Stop or a failure ended it, and nothing more
// goes out; no change leads out of it.
//
// The board gets silence while the stream is paused, and after a move until
// the read-ahead has the bytes from the new place.
class StreamPhase {
  public:
    bool starting() const { return phase_ == Phase::Starting; }
    // Each completed block is refilled.
    bool refills() const { return phase_ == Phase::Streaming; }
    bool draining() const { return phase_ == Phase::Draining; }
    bool stopping() const { return phase_ == Phase::Stopping; }

    // The ring is full: each completed block is refilled from here on.
    void beginStreaming() {
        if (phase_ == Phase::Starting) {
            enter(Phase::Streaming);
        }
    }
    // The block holding the stream's end has been read.
    void beginDraining() { enter(Phase::Draining); }
    // After a move: the stream's end is queued again, or moved from.
    void streamAgain() {
        if (phase_ == Phase::Draining) {
            enter(Phase::Streaming);
        }
    }
    // Stopping from now on; false when it was already.
    bool stop() {
        if (phase_ == Phase::Stopping) {
            return false;
        }
        phase_ = Phase::Stopping;
        return true;
    }

    // What the transport asked, as the worker takes it: a move leaves the
    // board silence until newPlaceRead().
    void take(const TransportRequests::Asked& asked) {
        paused_ = asked.paused;
        movesTaken_ = asked.moves;
        if (asked.move) {
            awaitingPlace_ = true;
        }
    }
    void newPlaceRead() { awaitingPlace_ = false; }

    bool paused() const { return paused_; }
    bool awaitingPlace() const { return awaitingPlace_; }
    // The board gets the stream's bytes, not silence.
    bool sounds() const { return !paused_ && !awaitingPlace_; }
    // Playing on from a new place not read yet: the worker looks for its
    // bytes while it waits on the board.
    bool looksForNewPlace() const { return awaitingPlace_ && !paused_; }
    // The moves of the stream taken so far (TransportRequests::Asked::moves).
    uint64_t movesTaken() const { return movesTaken_; }

  private:
    enum class Phase { Starting, Streaming, Draining, Stopping };

    void enter(Phase next) {
        if (phase_ != Phase::Stopping) {
            phase_ = next;
        }
    }

    Phase phase_ = Phase::Starting;
    bool paused_ = false;
    bool awaitingPlace_ = false;
    uint64_t movesTaken_ = 0;
};

}  // namespace morvane
