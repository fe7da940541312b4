#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace morvane {

// Counts the gaps in what the board played: the times it ran out of data
// while the file still had some. The board completes a transfer when it has
// taken its bytes, and plays them after that: it runs dry one block after it
// has taken the newest transfer, unless the next has come by then. A gap lasts
// from then to the next submission, as well as the worker can tell: from the
// moment it saw the newest transfer complete when it was watching it, else
// from the board's clock.
class GapWatch {
  public:
    using Clock = std::chrono::steady_clock;

    // `blockTime`: how long the board takes to play one transfer.
    explicit GapWatch(Clock::duration blockTime) : blockTime_(blockTime) {}

    // A transfer of new data was queued at `now`.
    void submitted(Clock::time_point now);
    // A transfer was seen complete at `now`, `stillQueued` after it: the board
    // has no more than those and the one it has just taken left to play.
    void completed(Clock::time_point now, int stillQueued);
    // The board starts again at `now` with `queued` transfers (after a stall).
    void restarted(Clock::time_point now, int queued);
    // Whether by `now` the board, playing at its rate, may have taken all it
    // was given, so that asking the newest transfer is worth it. Until then it
    // cannot have, and the stream asks the USB stack nothing more.
    bool mayHaveTakenAll(Clock::time_point now) const;
    // The newest transfer had completed by `at`: when `watched`, the worker
    // saw it complete then; else it found it so, and the board's clock says
    // when it did.
    void tookAll(Clock::time_point at, bool watched);
    bool allTaken() const { return allTaken_; }
    // The next transfer is about to be queued at `now`: ends a gap, if the
    // board has run dry by then. `waitedForFile`: its data was not yet read.
    void refilled(Clock::time_point now, bool waitedForFile);
    // The stream ends at `now` with data left to play (Stop): a gap still
    // open counts up to here.
    void endedEarly(Clock::time_point now, bool waitedForFile);

    uint32_t count() const { return count_; }
    Clock::duration total() const { return total_; }
    // The sentence for the user, when there was a gap.
    std::optional<std::string> report() const;

  private:
    // Counts the gap from the moment the board ran dry to `now`, if any.
    void endGap(Clock::time_point now, bool waitedForFile);

    const Clock::duration blockTime_;
    // When the board, playing at its rate from what it was given and when,
    // has played the last of it. An instant board is always ahead of it.
    Clock::time_point playedOutAt_{};
    Clock::time_point lastSubmit_{};
    bool allTaken_ = false;
    Clock::time_point dryAt_{};  // once allTaken_: when the board runs out
    uint32_t count_ = 0;
    Clock::duration total_{};
    // The clause on the file is true only when every gap came from it.
    bool everyGapFromFile_ = true;
};

}  // namespace morvane
