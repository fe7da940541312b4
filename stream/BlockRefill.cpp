#include "stream/BlockRefill.h"

#include "stream/BlockSum.h"
#include "stream/BoardFeed.h"
#include "stream/DeliveryCheck.h"
#include "stream/FirstBlockWait.h"
#include "stream/GapWatch.h"
#include "stream/ReadAhead.h"
#include "stream/StreamHost.h"
#include "stream/TransferRing.h"

namespace morvane {

namespace {

// How often the worker looks up while it waits for the file: at Stop, at the
// board's newest transfer, at the read-ahead. Well inside one block.
constexpr unsigned kFileWaitSliceMs = 5;

}  // namespace

BlockRefill::Refilled BlockRefill::refill(int k, bool sound) {
    bool waitedForFile = false;
    bool ended = false;
    const bool read = feed_.fill(
        k, ring_.buffer(k), sound,
        [&](uint8_t* into, uint32_t n) { return readStream(into, n, waitedForFile); }, ended);
    if (!read) {
        return stoppedBy_;
    }
    slotSum_[k] = blockSum(ring_.buffer(k) + feed_.slotDataAt(k), feed_.slotBytes(k));
    submit(k, waitedForFile);
    // A block not filled from the file is the last. When the chunk ends
    // exactly on a block, the next read finds nothing and that last block is
    // all zeros: the board only ever gets whole blocks, and every stream ends
    // with one the chunk did not fill.
    return ended ? Refilled::LastQueued : Refilled::Queued;
}

void BlockRefill::noteTaken(int k, uint32_t n) {
    if (feed_.slotBytes(k) > 0) {
        delivery_.taken(feed_.slotAt(k), ring_.buffer(k) + feed_.slotDataAt(k), n, slotSum_[k],
                        feed_.slotBytes(k));
    }
}

int64_t BlockRefill::readStream(uint8_t* into, uint32_t n, bool& waitedForFile) {
    uint32_t got = 0;
    while (got < n) {
        if (!ahead_.wait(0)) {
            waitedForFile = true;
            if (!waitForFile()) {
                // Stopped while the board may be dry: that gap counts too.
                const Clock::time_point now = Clock::now();
                noteNewestTaken(now);
                gaps_.endedEarly(now, true);
                stoppedBy_ = Refilled::StopSeen;
                return -1;
            }
        }
        const int64_t r = ahead_.read(into + got, n - got);
        if (r < 0) {
            stoppedBy_ = Refilled::ReadFailed;
            readCause_ = ahead_.lastError();
            return -1;
        }
        if (r == 0) {
            break;  // the stream ends: its chunks, or a file that ends first
        }
        noteRead(into + got, static_cast<uint32_t>(r));
        got += static_cast<uint32_t>(r);
    }
    return got;
}

bool BlockRefill::waitForFile() {
    const Clock::time_point since = Clock::now();
    bool seenPending = false;  // the newest transfer, since the watch began
    for (;;) {
        if (host_.requests.stopRequested()) {
            return false;
        }
        if (newest_ < 0 && firstBlockWait_.dueToTell(since, Clock::now())) {
            host_.showWaitingForFile(true);
        }
        const bool watch = newest_ >= 0 && ring_.queued(newest_) && !gaps_.allTaken() &&
                           gaps_.mayHaveTakenAll(Clock::now());
        if (!watch) {
            if (ahead_.wait(kFileWaitSliceMs)) {
                return true;
            }
            continue;
        }
        // The board may be taking its last queued block: wait on that one,
        // so the moment it runs dry is known to a slice. Found taken at the
        // first look, it was taken before: the board's clock says when.
        if (!seenPending && ring_.wait(newest_, 0)) {
            gaps_.tookAll(Clock::now(), false);
        } else if (ring_.wait(newest_, kFileWaitSliceMs)) {
            gaps_.tookAll(Clock::now(), true);
        }
        seenPending = true;
        if (ahead_.wait(0)) {
            return true;
        }
    }
}

void BlockRefill::noteNewestTaken(Clock::time_point now) {
    // The board has taken all it was given when the newest transfer has
    // completed: it takes them in order. That is asked only once the board's
    // clock allows it. (Not queued: the worker has collected every transfer.)
    if (newest_ >= 0 && !gaps_.allTaken() &&
        (!ring_.queued(newest_) || (gaps_.mayHaveTakenAll(now) && ring_.wait(newest_, 0)))) {
        gaps_.tookAll(now, false);
    }
}

void BlockRefill::submit(int k, bool waitedForFile) {
    const Clock::time_point now = Clock::now();
    noteNewestTaken(now);
    gaps_.refilled(now, waitedForFile);
    ring_.begin(k);
    // The board has the block once the submission has returned, not before:
    // its clock starts no earlier, or a refill just in time would look late.
    gaps_.submitted(Clock::now());
    newest_ = k;
    if (firstBlockWait_.takeBack()) {
        host_.showWaitingForFile(false);
    }
}

void BlockRefill::noteRead(const uint8_t* bytes, uint32_t n) {
    uint64_t at = delivery_.readAt();
    for (const StreamMark& start : ahead_.startsBetween(at, at + n)) {
        const uint32_t before = static_cast<uint32_t>(start.at - at);
        delivery_.read(bytes, before);
        bytes += before;
        n -= before;
        at = start.at;
        delivery_.fileStarts(start.at, start.path, start.wave, start.from, start.index,
                             start.continues, start.part);
    }
    delivery_.read(bytes, n);
}

}  // namespace morvane
