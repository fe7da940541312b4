#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace morvane {

// Counts the gaps in what the board played: the times it ran out of data
// while the file still had some, i.e. every transfer queued had completed
// and the next was not yet submitted. A gap lasts from the last completion
// to the next submission, as well as the worker can tell: exactly when it
// was watching the newest transfer complete, else from the board's clock.
class GapWatch {
  public:
    using Clock = std::chrono::steady_clock;

    // `blockTime`: how long the board takes to play one transfer.
    explicit GapWatch(Clock::duration blockTime) : blockTime_(blockTime) {}

    // A transfer of new data was queued at `now`.
    void submitted(Clock::time_point now);
    // A transfer was seen complete at `now`, `stillQueued` after it: the board
    // has no more than those left to play.
    void completed(Clock::time_point now, int stillQueued);
    // The board starts again at `now` with `queued` transfers (after a stall).
    void restarted(Clock::time_point now, int queued);
    // Whether by `now` the board, playing at its rate, may have played all it
    // was given, so that asking the newest transfer is worth it. Until then it
    // cannot have, and the stream asks the USB stack nothing more.
    bool mayHaveRunDry(Clock::time_point now) const;
    // The newest transfer had completed by `at`: when `watched`, the worker
    // saw it complete then; else it found it so, and the board's clock says
    // when it will have.
    void ranDry(Clock::time_point at, bool watched);
    bool dry() const { return dry_; }
    // The next transfer is about to be queued at `now`: ends a gap, if the
    // board has run dry. `waitedForFile`: its data was not yet read.
    void refilled(Clock::time_point now, bool waitedForFile);

    uint32_t count() const { return count_; }
    Clock::duration total() const { return total_; }
    // The sentence for the user, when there was a gap.
    std::optional<std::string> report() const;

  private:
    const Clock::duration blockTime_;
    // When the board, playing at its rate from what it was given and when,
    // has played the last of it. An instant board is always ahead of it.
    Clock::time_point playedOutAt_{};
    Clock::time_point lastSubmit_{};
    bool dry_ = false;
    Clock::time_point dryAt_{};
    uint32_t count_ = 0;
    Clock::duration total_{};
    bool allFromFile_ = true;
};

}  // namespace morvane
