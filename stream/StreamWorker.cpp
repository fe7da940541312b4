#include "stream/StreamWorker.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/AllocationFault.h"
#include "stream/BlockSum.h"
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

// How often the worker looks up while it waits for the file: at Stop, at the
// board's newest transfer, at the read-ahead. Well inside one block.
constexpr unsigned kFileWaitSliceMs = 5;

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
    // Starts the reader thread of the read-ahead.
    bool startReading();
    bool prime();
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
    // Reads up to `n` bytes of the stream from the read-ahead into `into`:
    // the count, short only at the stream's end; -1 when the stream stops
    // instead.
    int64_t readStream(uint8_t* into, uint32_t n, bool& waitedForFile);
    // After slot k's transfer has timed out: aborts the endpoint and sends
    // again what the board did not take. False when the stream must end.
    bool recoverFromStall(int k, bool& timedOutSinceProgress);
    bool refill(int k);
    // Notes whether the board has taken the newest transfer, asking the stack
    // only once the board's clock allows it.
    void noteNewestTaken(Clock::time_point now);
    // Queues slot k's new block, counting a gap the board had before it.
    void submit(int k, bool waitedForFile);
    // Waits until the read-ahead has bytes or has ended, watching the board's
    // newest transfer meanwhile to tell when the board runs dry. False when
    // Stop was pressed first.
    bool waitForFile();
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

    // The delivery check's hashes go to a thread of their own, where they
    // cost the worker a copy; without one, they are taken here.
    void startHashing();
    // Hands `n` bytes just read from the stream to the delivery check, with
    // the starts of the files among them.
    void noteRead(const uint8_t* bytes, uint32_t n);
    // Hands slot k's block to the delivery check, from the transfer's
    // buffer: the board took the first `n` of the stream's bytes in it.
    void noteTaken(int k, uint32_t n);

    // Reads the next block of the stream into slot k's buffer: a whole block
    // while the source has one, else what is left, then zeros. The block that
    // holds the stream's end is the last: the stream drains. False when the
    // stream stops instead. `waitedForFile` tells whether the read-ahead had
    // to be waited for.
    bool readBlock(int k, bool& waitedForFile);

    StreamHost& s_;
    StreamRequest request_;
    // Every change of phase, pause and move goes through it.
    StreamPhase phase_;
    std::unique_ptr<TransferRing> ring_;
    std::unique_ptr<ReadAhead> ahead_;
    std::optional<GapWatch> gaps_;
    FirstBlockWait firstBlockWait_;
    int newest_ = -1;  // the slot queued last with a new block
    int oldest_ = 0;   // the slot queued first of those in flight
    uint32_t blockSize_ = 0;
    BoardFeed feed_;
    std::array<uint64_t, kRingDepth> slotSum_{};  // blockSum of each slot's stream bytes
    DeliveryCheck delivery_;
    // Where the delivery check hashes, off this thread; gone before the check.
    HashThread hashes_;
    // The file the progress follows, from the stream's start.
    std::optional<FileFollower> file_;
    Failure failure_ = Failure::None;
    uint32_t readCause_ = 0;
    std::vector<StreamMark> verdicts_;  // of the FLAC files played to their end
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

    for (int k = 0; k < kRingDepth && phase_.starting(); ++k) {
        if (!refill(k)) {
            return false;
        }
    }
    return true;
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
            noteTaken(k, feed_.slotBytes(k));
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
        noteTaken(k, taken);
    }
    feed_.withdrawn(back, *ring_);
    showAbortCounted();
    // The board has nothing queued: its clock starts again with what comes.
    gaps_->restarted(Clock::now(), 0);
    newest_ = -1;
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

bool Stream::refill(int k) {
    bool waitedForFile = false;
    if (!readBlock(k, waitedForFile)) {
        return false;
    }
    submit(k, waitedForFile);
    return true;
}

void Stream::noteNewestTaken(Clock::time_point now) {
    // The board has taken all it was given when the newest transfer has
    // completed: it takes them in order. That is asked only once the board's
    // clock allows it. (Not queued: the worker has collected every transfer.)
    if (newest_ >= 0 && !gaps_->allTaken() &&
        (!ring_->queued(newest_) || (gaps_->mayHaveTakenAll(now) && ring_->wait(newest_, 0)))) {
        gaps_->tookAll(now, false);
    }
}

void Stream::submit(int k, bool waitedForFile) {
    const Clock::time_point now = Clock::now();
    noteNewestTaken(now);
    gaps_->refilled(now, waitedForFile);
    ring_->begin(k);
    // The board has the block once the submission has returned, not before:
    // its clock starts no earlier, or a refill just in time would look late.
    gaps_->submitted(Clock::now());
    newest_ = k;
    if (firstBlockWait_.takeBack()) {
        s_.showWaitingForFile(false);
    }
}

bool Stream::waitForFile() {
    const Clock::time_point since = Clock::now();
    bool seenPending = false;  // the newest transfer, since the watch began
    for (;;) {
        if (stopSeen()) {
            return false;
        }
        if (newest_ < 0 && firstBlockWait_.dueToTell(since, Clock::now())) {
            s_.showWaitingForFile(true);
        }
        const bool watch = newest_ >= 0 && ring_->queued(newest_) && !gaps_->allTaken() &&
                           gaps_->mayHaveTakenAll(Clock::now());
        if (!watch) {
            if (ahead_->wait(kFileWaitSliceMs)) {
                return true;
            }
            continue;
        }
        // The board may be taking its last queued block: wait on that one,
        // so the moment it runs dry is known to a slice. Found taken at the
        // first look, it was taken before: the board's clock says when.
        if (!seenPending && ring_->wait(newest_, 0)) {
            gaps_->tookAll(Clock::now(), false);
        } else if (ring_->wait(newest_, kFileWaitSliceMs)) {
            gaps_->tookAll(Clock::now(), true);
        }
        seenPending = true;
        if (ahead_->wait(0)) {
            return true;
        }
    }
}

int64_t Stream::readStream(uint8_t* into, uint32_t n, bool& waitedForFile) {
    uint32_t got = 0;
    while (got < n) {
        if (!ahead_->wait(0)) {
            waitedForFile = true;
            if (!waitForFile()) {
                // Stopped while the board may be dry: that gap counts too.
                const Clock::time_point now = Clock::now();
                noteNewestTaken(now);
                gaps_->endedEarly(now, true);
                return -1;
            }
        }
        const int64_t r = ahead_->read(into + got, n - got);
        if (r < 0) {
            stopFor(Failure::ReadError);
            readCause_ = ahead_->lastError();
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

bool Stream::readBlock(int k, bool& waitedForFile) {
    const bool sound = phase_.sounds();
    bool ended = false;
    const bool read = feed_.fill(
        k, ring_->buffer(k), sound,
        [&](uint8_t* into, uint32_t n) { return readStream(into, n, waitedForFile); }, ended);
    // A block not filled from the file is the last. When the chunk ends
    // exactly on a block, the next read finds nothing and that last block is
    // all zeros: the board only ever gets whole blocks, and every stream ends
    // with one the chunk did not fill.
    if (!read) {
        return false;
    }
    if (ended) {
        phase_.beginDraining();
    }
    slotSum_[k] = blockSum(ring_->buffer(k) + feed_.slotDataAt(k), feed_.slotBytes(k));
    return true;
}

void Stream::startHashing() {
    // Room for two rings' worth: the thread hashes far faster than any
    // stream runs, so the room is for a thread held up by the system.
    if (hashes_.start(2 * size_t(kRingDepth) * blockSize_)) {
        delivery_.hashOn(hashes_);
    }
}

void Stream::noteRead(const uint8_t* bytes, uint32_t n) {
    uint64_t at = delivery_.readAt();
    for (const StreamMark& start : ahead_->startsBetween(at, at + n)) {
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

void Stream::noteTaken(int k, uint32_t n) {
    if (feed_.slotBytes(k) > 0) {
        delivery_.taken(feed_.slotAt(k), ring_->buffer(k) + feed_.slotDataAt(k), n, slotSum_[k],
                        feed_.slotBytes(k));
    }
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
