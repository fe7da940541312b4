#include "stream/GapWatch.h"

#include <algorithm>
#include <cstdint>

#include "texts/Texts.h"

namespace morvane {

void GapWatch::submitted(Clock::time_point now) {
    playedOutAt_ = std::max(playedOutAt_, now) + blockTime_;
    lastSubmit_ = now;
    allTaken_ = false;
}

void GapWatch::completed(Clock::time_point now, int stillQueued) {
    // A board whose clock runs a little fast would leave the estimate behind
    // over a long stream; each completion brings it back. The block just
    // taken is still the board's to play.
    playedOutAt_ = std::min(playedOutAt_, now + blockTime_ * (stillQueued + 1));
}

void GapWatch::restarted(Clock::time_point now, int queued) {
    playedOutAt_ = now + blockTime_ * queued;
    lastSubmit_ = now;
    allTaken_ = false;
}

bool GapWatch::mayHaveTakenAll(Clock::time_point now) const {
    // The board takes its last block one block before it has played it; a
    // few milliseconds early, for a board whose clock runs fast.
    return now + std::chrono::milliseconds(5) + blockTime_ >= playedOutAt_;
}

void GapWatch::tookAll(Clock::time_point at, bool watched) {
    if (allTaken_) {
        return;
    }
    allTaken_ = true;
    // Seen taken: the board plays that block for one block time more. Found
    // taken: the board ran out when its clock says, and not before it could
    // play the last submission.
    dryAt_ = watched ? at + blockTime_
                     : std::min(at + blockTime_, std::max(playedOutAt_, lastSubmit_ + blockTime_));
}

void GapWatch::endGap(Clock::time_point now, bool waitedForFile) {
    if (!allTaken_) {
        return;
    }
    allTaken_ = false;
    // Refilled before the board played the last it had: no gap.
    if (now <= dryAt_) {
        return;
    }
    ++count_;
    total_ += now - dryAt_;
    everyGapFromFile_ = everyGapFromFile_ && waitedForFile;
}

void GapWatch::refilled(Clock::time_point now, bool waitedForFile) {
    endGap(now, waitedForFile);
}

void GapWatch::endedEarly(Clock::time_point now, bool waitedForFile) {
    endGap(now, waitedForFile);
}

std::optional<std::string> GapWatch::report() const {
    if (count_ == 0) {
        return std::nullopt;
    }
    const int64_t ms = std::chrono::round<std::chrono::milliseconds>(total_).count();
    return gapReportText(count_, uint64_t(ms), everyGapFromFile_);
}

}  // namespace morvane
