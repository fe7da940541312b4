#pragma once

#include <chrono>
#include <utility>

namespace morvane {

// Whether to tell the user that the stream's first block waits for the file:
// a first read that hangs after VR_START (a network share waking, a disk
// spinning up) leaves the board started with nothing to play, and the window
// otherwise shows nothing. Told once the wait has lasted a moment, so that an
// ordinary first read shows nothing; taken back when the block goes out.
class FirstBlockWait {
  public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds kPatience{250};

    // The first block has waited for the file since `since`: true once, when
    // it is time to tell.
    bool dueToTell(Clock::time_point since, Clock::time_point now) {
        if (told_ || now - since < kPatience) {
            return false;
        }
        told_ = true;
        return true;
    }
    // The first block has gone out, or the stream ends: true when what was
    // told is to be taken back.
    bool takeBack() { return std::exchange(told_, false); }

  private:
    bool told_ = false;
};

}  // namespace morvane
