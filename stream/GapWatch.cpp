#include "stream/GapWatch.h"

#include <algorithm>
#include <cstdint>

#include "texts/Texts.h"

namespace morvane {

void GapWatch::submitted(Clock::time_point now) {
    playedOutAt_ = std::max(playedOutAt_, now) + blockTime_;
    lastSubmit_ = now;
    dry_ = false;
}

void GapWatch::completed(Clock::time_point now, int stillQueued) {
    // A board whose clock runs a little fast would leave the estimate behind
    // over a long stream; each completion brings it back.
    playedOutAt_ = std::min(playedOutAt_, now + blockTime_ * stillQueued);
}

void GapWatch::restarted(Clock::time_point now, int queued) {
    playedOutAt_ = now + blockTime_ * queued;
    lastSubmit_ = now;
    dry_ = false;
}

bool GapWatch::mayHaveRunDry(Clock::time_point now) const {
    // A few milliseconds early, for a board whose clock runs fast.
    return now + std::chrono::milliseconds(5) >= playedOutAt_;
}

void GapWatch::ranDry(Clock::time_point at, bool watched) {
    if (dry_) {
        return;
    }
    dry_ = true;
    // Found done, not seen done: the board ran dry when its clock says, and
    // not before the last submission.
    dryAt_ = watched ? at : std::min(at, std::max(playedOutAt_, lastSubmit_));
}

void GapWatch::refilled(Clock::time_point now, bool waitedForFile) {
    if (!dry_) {
        return;
    }
    ++count_;
    total_ += std::max(now - dryAt_, Clock::duration::zero());
    allFromFile_ = allFromFile_ && waitedForFile;
    dry_ = false;
}

std::optional<std::string> GapWatch::report() const {
    if (count_ == 0) {
        return std::nullopt;
    }
    // In tenths of a second, rounded to the nearest.
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(total_).count();
    return gapReportText(count_, uint64_t((ms + 50) / 100), allFromFile_);
}

}  // namespace morvane
