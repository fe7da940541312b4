#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

// What the transport asks of the stream playing, and the stream's life as
// the front ends see it (TransportRequests below).

namespace morvane {

// How a stream ended, for its host to act on.
enum class StreamEnd {
    Ended,         // stopped or failed: the worker has told the window
    PlayedOut,     // every byte of the stream went to the board
    FileTooSmall,  // the stream cannot fill the ring (tooSmallToStream): nothing was
                   // streamed, and the board was stopped and released; the front
                   // end says kMsgFileTooSmall
};

// What the transport asks of the stream playing: Stop, pause, resume and the
// moves to a new place, asked on the user-interface thread (or any other, a
// signal's handler for Stop) and carried out by the worker between blocks.
// The worker looks at pending() and stopRequested() often, and installs the
// wake-up that ends its wait on the board early, which every pause, resume
// and move calls: the asker needs to know nothing of the USB layer. The board
// keeps playing, on from the new place, or silence while paused. Stop is
// seen after the board's next completed transfer, as before a move.
//
// It also keeps the stream's life as the front ends see it, the one state
// the user-interface thread and the worker share besides the requests: from
// Play's start of the worker until the worker has given the buttons back (it
// may still be showing why the stream ended), and how the last stream ended.
//
// The moves of a stream are numbered from 1 as they are asked. The worker
// tells each place with the number of the newest move it had taken then, so
// that the asker can tell a place from before its newest move, however the
// worker's window calls and its moves interleave.
class TransportRequests {
  public:
    // What the worker is asked to do now.
    struct Asked {
        bool paused = false;
        bool move = false;  // go to `micros` into file `index` of the stream
        size_t index = 0;
        uint64_t micros = 0;
        uint64_t moves = 0;  // the moves of the stream asked up to this one
    };

    // A new stream starts playing, from its start.
    void startStream() {
        end_.store(StreamEnd::Ended);
        streaming_.store(true);
        stop_.store(false);
        std::lock_guard<std::mutex> lock(mutex_);
        asked_ = Asked{};
        seen_ = Asked{};
        pending_.store(false);
    }
    // Lock-free: a signal's handler may ask it.
    void requestStop() { stop_.store(true); }
    bool stopRequested() const { return stop_.load(); }

    // The worker's side, as it ends: how the stream ended, set before its
    // thread counts as exited; then the buttons given back (or Play could
    // not start the worker at all).
    void streamEnded(StreamEnd end) { end_.store(end); }
    void buttonsGivenBack() { streaming_.store(false); }
    // From startStream() until buttonsGivenBack().
    bool streaming() const { return streaming_.load(); }
    // A stream runs, and Stop has not been asked of it.
    bool running() const { return streaming() && !stopRequested(); }
    // How the last stream ended; takeEnd() reads it once.
    StreamEnd lastEnd() const { return end_.load(); }
    StreamEnd takeEnd() { return end_.exchange(StreamEnd::Ended); }

    void requestPause(bool paused) {
        std::lock_guard<std::mutex> lock(mutex_);
        asked_.paused = paused;
        pending_.store(asked_.paused != seen_.paused || asked_.move);
        wakeLocked();
    }
    // The newest move asked wins over one the worker has not yet made.
    void requestMove(size_t index, uint64_t micros) {
        std::lock_guard<std::mutex> lock(mutex_);
        asked_.move = true;
        asked_.index = index;
        asked_.micros = micros;
        ++asked_.moves;
        pending_.store(true);
        wakeLocked();
    }
    // How many moves of the stream were asked: a place the worker tells
    // with fewer taken is from before the newest.
    uint64_t movesAsked() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return asked_.moves;
    }

    // The worker's side: how to wake it while it waits on the board, from its
    // stream's start to its end (an empty function: none).
    void setWake(std::function<void()> wake) {
        std::lock_guard<std::mutex> lock(mutex_);
        wake_ = std::move(wake);
    }
    // Something new was asked since the last take().
    bool pending() const { return pending_.load(std::memory_order_acquire); }
    Asked take() {
        std::lock_guard<std::mutex> lock(mutex_);
        const Asked now = asked_;
        asked_.move = false;
        seen_ = now;
        pending_.store(false);
        return now;
    }

  private:
    void wakeLocked() {
        if (wake_) {
            wake_();
        }
    }

    mutable std::mutex mutex_;
    std::function<void()> wake_;
    Asked asked_;
    Asked seen_;
    std::atomic<bool> pending_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> streaming_{false};
    std::atomic<StreamEnd> end_{StreamEnd::Ended};
};

}  // namespace morvane
