#include "stream/StreamWorker.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/AllocationFault.h"
#include "stream/BlockRefill.h"
#include "stream/BoardFeed.h"
#include "stream/DeliveryCheck.h"
#include "stream/FileFollower.h"
#include "stream/FirstBlockWait.h"
#include "stream/GapWatch.h"
#include "stream/HashThread.h"
#include "stream/ReadAhead.h"
#include "stream/StreamOutcome.h"
#include "stream/StreamPhase.h"
#include "stream/StreamTiming.h"
#include "stream/TransferRing.h"
#include "stream/WaitDeadline.h"

namespace morvane {

namespace {

using Clock = WaitClock;

using Failure = StreamFailure;

// How often the worker looks up from the board's oldest transfer for the
// read-ahead's bytes after a move, while the board gets silence.
constexpr unsigned kMoveWaitSliceMs = 5;

// How long a move waits for the read-ahead's first bytes from the new place
// before the board gets silence instead. The board has nothing queued then,
// so a place read within this (a seek inside what the file has cached, a
// FLAC seek) goes out with no silence before it.
constexpr unsigned kMoveFirstBytesMs = 20;

// How a wait on the board's oldest transfer ended.
enum class Waited { Completed, TimedOut, MoveAsked };

// One stream from its first block to its release.
class Stream {
  public:
    Stream(StreamHost& host, StreamRequest request) : s_(host), request_(std::move(request)) {}

    StreamEnd run();

  private:
    void stream();
    void stopFor(Failure failure);
    // Whether the stream is stopping: a Stop request seen now stops it.
    bool stopSeen();
    // The delivery check's hashes go to a thread of their own, where they
    // cost the worker a copy; without one, they are taken here.
    void startHashing();
    // Starts the reader thread of the read-ahead.
    bool startReading();
    bool prime();
    // Fills and queues slot k's next block (BlockRefill). The block that
    // holds the stream's end is the last: the stream drains. False when the
    // stream stops instead.
    bool refill(int k);
    void loop();
    // Waits for slot k's transfer up to kTransferWaitMs, looking up for a
    // pause, a resume or a move in between.
    Waited waitForSlot(int k);
    // Whether the stream is to go on from a new place now: asked, or the
    // read-ahead has refilled after a move while the board gets silence.
    bool moveDue();
    // Aborts what the board has queued from slot `oldest` on, counts what
    // it took, and queues the stream again from the first byte it did not
    // take: the stream's bytes, silence while paused, or the new place's
    // bytes once read. False when the stream must end.
    bool goOnFromNewPlace(int oldest);
    // Tells the host's watch how the board feed stands after an abort.
    void showAbortCounted() const;
    // Asks the read-ahead for `micros` into file `index`; the phase has the
    // board get silence until the bytes from there are read.
    void moveToMicros(size_t index, uint64_t micros);
    // Whether the read-ahead has the bytes from the new place, waiting up to
    // `ms` for them; a Stop or a newer move ends the wait.
    bool waitForNewPlace(unsigned ms);
    // After slot k's transfer has timed out: aborts the endpoint and sends
    // again what the board did not take. False when the stream must end.
    bool recoverFromStall(int k, bool& timedOutSinceProgress);
    // The progress bar and the remaining time after a completed block.
    void showProgress() { file_->show(feed_.streamTaken(), phase_.movesTaken()); }
    // Tells the host of the run's marks whose byte the board has taken; once
    // the stream's last block is, of every mark left.
    void tellMarks(bool all);
    // Stops the board and releases it, the stream's memory first.
    void releaseBoard();
    // The window back as before Play, and why the stream ended
    // (StreamOutcome).
    void tellOutcome();

    StreamHost& s_;
    StreamRequest request_;
    // Every change of phase, pause and move goes through it.
    StreamPhase phase_;
    std::unique_ptr<TransferRing> ring_;
    std::unique_ptr<ReadAhead> ahead_;
    std::optional<GapWatch> gaps_;
    FirstBlockWait firstBlockWait_;
    int oldest_ = 0;  // the slot queued first of those in flight
    uint32_t blockSize_ = 0;
    BoardFeed feed_;
    DeliveryCheck delivery_;
    // Where the delivery check hashes, off this thread; gone before the check.
    HashThread hashes_;
    // The file the progress follows, from the stream's start.
    std::optional<FileFollower> file_;
    Failure failure_ = Failure::None;
    uint32_t readCause_ = 0;
    std::vector<StreamMark> verdicts_;  // of the FLAC files played to their end
    // Fills and queues the blocks, from the reader's start to the release.
    std::optional<BlockRefill> refill_;
};

StreamEnd Stream::run() {
    try {
        stream();
    } catch (const std::bad_alloc&) {
        stopFor(Failure::OutOfMemory);
    }
    releaseBoard();
    tellOutcome();
    if (failure_ == Failure::TooSmall) {
        return StreamEnd::FileTooSmall;
    }
    return failure_ == Failure::None && !phase_.stopping() ? StreamEnd::PlayedOut
                                                           : StreamEnd::Ended;
}

void Stream::stopFor(Failure failure) {
    if (phase_.stop() || failure == Failure::OutOfMemory) {
        failure_ = failure;  // out of memory is told above any other (see tellOutcome)
    }
}

bool Stream::stopSeen() {
    if (!phase_.stopping() && s_.requests.stopRequested()) {
        stopFor(Failure::None);
    }
    return phase_.stopping();
}

void Stream::stream() {
    // Waits for the user-interface thread, so Play has returned and sent its
    // start request before the first block goes out.
    s_.readControls();
    const int32_t rateIndex = request_.rateIndex;
    blockSize_ = request_.blockSize();
    gaps_.emplace(std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(double(blockSize_) / bytesPerSecondFor(rateIndex))));
    const uint8_t endpoint = kBulkOutAddress;
    if (allocationFails("transfer ring")) {
        throw std::bad_alloc();
    }
    ring_ = std::make_unique<TransferRing>(s_.link.usb(), endpoint);
    s_.link.usb().setTransferSize(endpoint, blockSize_);
    // A pause or a move asked ends the wait on the board at once.
    s_.requests.setWake([&usb = s_.link.usb()] { usb.wake(); });

    file_.emplace(s_, blockSize_);
    file_->follow(0, request_.wave);  // a run's first file is the loaded one
    delivery_.fileStarts(0, request_.path, request_.wave, 0);
    // The zeros the board gets first after the start request, while it
    // settles at the stream's rate.
    feed_.settleBeforeStream(uint64_t(request_.settleMillis) *
                             (bytesPerSecondFor(rateIndex) / kBytesPerFrame) / 1000 *
                             kBytesPerFrame);

    const bool kept = feed_.allocate(blockSize_);
    startHashing();
    if (!kept || !ring_->allocate(blockSize_)) {
        stopFor(Failure::OutOfMemory);
    } else if (prime()) {
        phase_.beginStreaming();
        loop();
    }
}

void Stream::startHashing() {
    // Room for two rings' worth: the thread hashes far faster than any
    // stream runs, so the room is for a thread held up by the system.
    if (hashes_.start(2 * size_t(kRingDepth) * blockSize_)) {
        delivery_.hashOn(hashes_);
    }
}

bool Stream::startReading() {
    const int32_t rateIndex = request_.rateIndex;
    // Read in steps of a ring's worth of blocks, so the file is read in runs of
    // several hundred kilobytes and each read is one block multiple.
    const uint64_t readSize = uint64_t(kRingDepth) * blockSize_;
    const uint64_t capacity =
        readAheadBytes(bytesPerSecondFor(rateIndex), readSize, request_.source->expectedBytes());
    if (allocationFails("read-ahead")) {
        throw std::bad_alloc();
    }
    ahead_ = std::make_unique<ReadAhead>(request_.source);
    // A stream that cannot have its buffer or its reader thread does not
    // start: both are what the system ran out of.
    if (capacity > SIZE_MAX || !ahead_->allocate(size_t(capacity), size_t(readSize)) ||
        !ahead_->start()) {
        stopFor(Failure::OutOfMemory);
        return false;
    }
    return true;
}

bool Stream::prime() {
    // A file holding at most kRingDepth - 1 blocks from the data offset on
    // cannot fill the ring, nor can a run whose files together hold no more.
    // The stream ends before any audio goes out, and tells its host so; the
    // board, already started, is stopped and released.
    if (request_.source->tooSmall(blockSize_)) {
        failure_ = Failure::TooSmall;
        return false;
    }
    // The reader starts once the file's size has been asked: from here on
    // the source is the reader thread's alone.
    if (!startReading()) {
        return false;
    }
    refill_.emplace(s_, *ring_, *ahead_, feed_, *gaps_, delivery_, firstBlockWait_);

    for (int k = 0; k < kRingDepth && phase_.starting(); ++k) {
        if (!refill(k)) {
            return false;
        }
    }
    return true;
}

bool Stream::refill(int k) {
    switch (refill_->refill(k, phase_.sounds())) {
        case BlockRefill::Refilled::Queued:
            return true;
        case BlockRefill::Refilled::LastQueued:
            phase_.beginDraining();
            return true;
        case BlockRefill::Refilled::StopSeen:
            stopFor(Failure::None);
            return false;
        case BlockRefill::Refilled::ReadFailed:
            stopFor(Failure::ReadError);
            readCause_ = refill_->readCause();
            return false;
    }
    return false;
}

void Stream::loop() {
    // A board that keeps nothing moving: the first time-out aborts and sends
    // again what was not taken; a second one with nothing taken in between
    // ends the stream.
    bool timedOutSinceProgress = false;

    while (ring_->outstanding() > 0) {
        const int k = oldest_;
        const Waited waited = waitForSlot(k);
        if (waited == Waited::MoveAsked) {
            if (stopSeen() || !goOnFromNewPlace(k) || stopSeen()) {
                return;
            }
            continue;  // slot k again, the oldest queued
        }
        if (waited == Waited::TimedOut) {
            // Stop pressed while the board stalls: the user has ended the
            // stream, so the stall is not worth telling. Asked again after
            // the recovery's wait, so that no further wait comes between
            // Stop and the drain (see StreamTimeouts.h).
            if (stopSeen() || !recoverFromStall(k, timedOutSinceProgress) || stopSeen()) {
                return;
            }
            continue;  // slot k again: its rest is queued, or the board took it whole
        }
        const TransferStatus status = ring_->finish(k);
        if (status == TransferStatus::NoDevice) {
            stopFor(Failure::DeviceLost);
            return;
        }
        if (status == TransferStatus::Completed) {
            timedOutSinceProgress = false;
            gaps_->completed(Clock::now(), ring_->outstanding());
            refill_->noteTaken(k, feed_.slotBytes(k));
            feed_.completed(k);
        } else if (status != TransferStatus::Pending) {
            feed_.lost(k);  // the outcome is not told: the stream goes on
        }

        // The file's bar at its end before the next file is named.
        showProgress();
        tellMarks(phase_.draining() && ring_->outstanding() == 0);

        if (!stopSeen() && phase_.refills() && !refill(k)) {
            return;
        }
        oldest_ = (k + 1) % kRingDepth;
        if (stopSeen()) {
            return;
        }
    }
}

Waited Stream::waitForSlot(int k) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kTransferWaitMs);
    for (;;) {
        if (moveDue()) {
            return Waited::MoveAsked;
        }
        // A pause, a resume or a move wakes the wait (TransportRequests); while the
        // read-ahead refills after a move, the worker also looks every slice
        // for its bytes.
        const unsigned left = msLeft(deadline);
        const unsigned slice = phase_.looksForNewPlace() ? std::min(kMoveWaitSliceMs, left) : left;
        if (ring_->waitOrWake(k, slice)) {
            return Waited::Completed;
        }
        if (Clock::now() >= deadline) {
            return Waited::TimedOut;
        }
    }
}

// A move aborts the pipe once when asked. When the new place's bytes are not
// read within kMoveFirstBytesMs the board gets silence meanwhile, and the
// pipe is aborted a second time once they are there: without that, the board
// would first play out the silence already queued, up to a ring of it (0.7 s
// at 192k, 1.5 s at 44.1k); queued only a block at a time instead, the ring
// would be short of blocks while the reader moves. Each abort is counted by
// the board feed.
bool Stream::moveDue() {
    return !phase_.stopping() &&
           (s_.requests.pending() || (phase_.looksForNewPlace() && ahead_->wait(0)));
}

bool Stream::goOnFromNewPlace(int oldest) {
    const TransportRequests::Asked asked = s_.requests.take();
    s_.link.usb().abortPipe(kBulkOutAddress);
    const TransferRing::Withdrawal back = ring_->withdraw(oldest, kTransferWaitMs);
    if (back.boardGone) {
        stopFor(Failure::DeviceLost);
        return false;
    }
    if (!back.allBack) {
        stopFor(Failure::NotResponding);
        return false;
    }
    for (int i = 0; i < back.count; ++i) {
        const int k = back.slots[i];
        const uint32_t taken = feed_.streamBytesTaken(k, back.taken[i]);
        refill_->noteTaken(k, taken);
    }
    feed_.withdrawn(back, *ring_);
    showAbortCounted();
    // The board has nothing queued: its clock starts again with what comes.
    gaps_->restarted(Clock::now(), 0);
    refill_->nothingQueued();
    tellMarks(false);

    phase_.take(asked);
    if (asked.move) {
        moveToMicros(asked.index, asked.micros);
    }
    if (phase_.awaitingPlace() &&
        waitForNewPlace(asked.move && !phase_.paused() ? kMoveFirstBytesMs : 0)) {
        phase_.newPlaceRead();
    }
    showProgress();
    phase_.streamAgain();
    for (int i = 0; i < kRingDepth && phase_.refills(); ++i) {
        if (!refill((oldest + i) % kRingDepth)) {
            return false;
        }
    }
    return true;
}

void Stream::showAbortCounted() const {
    if (s_.abortCounted) {
        s_.abortCounted(feed_.tally());
    }
}

void Stream::moveToMicros(size_t index, uint64_t micros) {
    const uint64_t at = feed_.keepBegunFrame();
    delivery_.moved(at);

    const uint64_t from = file_->moveToMicros(index, micros, at).value_or(0);
    ahead_->moveToByte(index, from, at);
}

bool Stream::waitForNewPlace(unsigned ms) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!ahead_->wait(std::min(kMoveWaitSliceMs, msLeft(deadline)))) {
        if (msLeft(deadline) == 0 || s_.requests.pending() || s_.requests.stopRequested()) {
            return false;
        }
    }
    return true;
}

bool Stream::recoverFromStall(int k, bool& timedOutSinceProgress) {
    // The abort hands every queued transfer back with the count the board
    // took of it. Queued again from there, oldest first and before any new
    // block, they give the board the stream it would have had, only later.
    s_.link.usb().abortPipe(kBulkOutAddress);
    const TransferRing::Recovery back = ring_->resendUntaken(k, kTransferWaitMs);
    // The board has taken nothing meanwhile: its clock starts again now. When
    // it had taken every block, it was no stall (the process was stopped past
    // the wait's deadline, say): its clock stands, and tells the gap.
    if (back.resent > 0) {
        gaps_->restarted(Clock::now(), ring_->outstanding());
    }
    if (back.boardGone) {
        stopFor(Failure::DeviceLost);
        return false;
    }
    if (back.allBack) {
        showAbortCounted();
    }
    if (!back.allBack || (back.bytesTaken == 0 && timedOutSinceProgress)) {
        if (!stopSeen()) {
            stopFor(Failure::NotResponding);
        }
        return false;
    }
    timedOutSinceProgress = true;
    return true;
}

void Stream::tellMarks(bool all) {
    while (std::optional<StreamMark> mark =
               ahead_->takeMark(all ? UINT64_MAX : feed_.streamTaken())) {
        switch (mark->kind) {
            case StreamMark::Kind::Starts: {
                // A move inside the file playing is followed already, and
                // the file is not named again.
                const bool another = mark->index != file_->index() || mark->at == 0;
                file_->follow(mark->at, mark->wave, mark->from, mark->index);
                if (another) {
                    s_.showRunFile(mark->index, RunFileShown::Plays);
                }
                showProgress();  // the new file from its start
                break;
            }
            case StreamMark::Kind::LeftOut:
                s_.showRunFile(mark->index, RunFileShown::LeftOut);
                break;
            case StreamMark::Kind::ReadFailed:
                break;
            case StreamMark::Kind::Verdict:
                // Said at the stream's end, once every file has played: what
                // the board took of the file, unless its decoding found damage.
                verdicts_.push_back(delivery_.judge(std::move(*mark)));
                continue;
        }
        for (const std::string& message : mark->messages) {
            s_.showFileMessage(mark->index, message);
        }
    }
}

void Stream::releaseBoard() {
    const bool stopped = stopSeen();
    // Stopped or failed, the endpoint is reset as well, so the next stream
    // starts on an endpoint with no halt and its data toggle at the start. A
    // reset always follows an abort, which leaves nothing of this stream on
    // the endpoint: so the abort goes out even when none of the ring's
    // transfers is outstanding (Stop just as the last block completed, a
    // failure before the first block was queued).
    if (ring_ && (ring_->outstanding() > 0 || stopped)) {
        const TransferRing::Withdrawal back = ring_->abortAndDrain(oldest_);
        if (back.allBack && !back.boardGone && feed_.allocated()) {
            feed_.withdrawn(back, *ring_);
            showAbortCounted();
        }
        if (stopped && failure_ != Failure::DeviceLost) {
            s_.link.usb().resetPipe(kBulkOutAddress);
        }
    }
    // The stream's memory goes before the stop request, so that the request
    // finds what it needs even when the stream ran out of it: the ring's
    // buffers, and the read-ahead's unless a read is filling it.
    refill_.reset();
    ring_.reset();
    s_.requests.setWake(nullptr);
    if (ahead_) {
        ahead_->requestStop();
    }

    // The board is stopped and released before the buttons come back, so a
    // click on Open File or Play never meets the worker on the device. The
    // stop request goes out after every failure, and after a file too small
    // to stream too: Play has started the board, and no stream leaves it
    // started.
    s_.link.sendStop();
    s_.link.closeDevice();
    // Only now is the reader thread waited for, and not for long: a read of
    // the file that hangs holds up neither the board's stop nor the end of
    // the stream. A reader still held is let go with the source it owns.
    ahead_.reset();
    // The file is let go before the buttons come back, so that the next Open
    // File finds it free (unless a hanging read still holds it).
    request_.source.reset();
}

void Stream::tellOutcome() {
    StreamOutcome outcome;
    outcome.failure = failure_;
    outcome.readCause = readCause_;
    outcome.waitingShown = firstBlockWait_.takeBack();
    outcome.gaps = gaps_ ? gaps_->report() : std::nullopt;
    outcome.verdicts = std::move(verdicts_);
    for (StreamMark& verdict : delivery_.takeVerdicts()) {
        outcome.verdicts.push_back(std::move(verdict));
    }
    failure_ = morvane::tellOutcome(s_, std::move(outcome));
}

}  // namespace

StreamEnd playStream(StreamHost& host, StreamRequest request) {
    return Stream(host, std::move(request)).run();
}

}  // namespace morvane
