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
#include "stream/DeliveryCheck.h"
#include "stream/FirstBlockWait.h"
#include "stream/GapWatch.h"
#include "stream/HashThread.h"
#include "stream/ReadAhead.h"
#include "stream/StreamTiming.h"
#include "stream/TransferRing.h"
#include "texts/Texts.h"

namespace morvane {

namespace {

using Clock = std::chrono::steady_clock;

// Why a stream ended before its end; None when it played out or Stop ended it.
enum class Failure { None, TooSmall, ReadError, DeviceLost, NotResponding, OutOfMemory };

// Starting: the ring is being filled. Streaming: each completed block is
// refilled. Draining: the block holding the stream's end has been read, and
// the ring empties. Stopping: Stop or a failure ended it; nothing more goes out.
enum class Phase { Starting, Streaming, Draining, Stopping };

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

unsigned msLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<unsigned>(left) : 0;
}

// Made before any stream, so that telling the user memory ran out needs none.
const std::string kOutOfMemoryText = kMsgOutOfMemory;

// One stream from its first block to its release.
class Stream {
  public:
    Stream(StreamHost& host, StreamRequest request) : s_(host), request_(std::move(request)) {}

    StreamEnd run();

  private:
    void stream();
    // The named changes of phase.
    void beginStreaming();
    void beginDraining();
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
    // Counts what the board took of the blocks withdrawn, and keeps the
    // stream's bytes it did not take to be queued again first.
    void countWithdrawn(const TransferRing::Withdrawal& back);
    // Asks the read-ahead for `micros` into file `index`; the board gets
    // silence until the bytes from there are read.
    void moveTo(size_t index, uint64_t micros);
    // Whether the read-ahead has the bytes from the new place, waiting up to
    // `ms` for them; a Stop or a newer move ends the wait.
    bool newPlaceRead(unsigned ms);
    // Copies up to `n` of the kept-back bytes; the count.
    uint32_t takeHeld(uint8_t* into, uint32_t n);
    // Reads up to `n` bytes of the stream into `into`, the kept-back ones
    // first: the count, short only at the stream's end; -1 when the stream
    // stops instead.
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
    // The progress bar and the remaining time after a completed block: they
    // follow what the board has taken, not what was read or queued.
    void showProgress();
    // Follows the file in the progress: stream position `start` is byte
    // `offset` of its data; `index`, its place among the stream's files.
    void followFile(uint64_t start, const WaveInfo& wave, uint64_t offset = 0, size_t index = 0);
    // Tells the host of the run's marks whose byte the board has taken; once
    // the stream's last block is, of every mark left.
    void tellMarks(bool all);
    // Stops the board and releases it, the stream's memory first.
    void releaseBoard();
    // The window back as before Play, and why the stream ended.
    void tellOutcome();
    // A window call at the end; one that runs out of memory is skipped, and
    // the user is told so.
    template <typename Call>
    void tell(Call call);

    // Reads the next block of the stream into slot k's buffer: a whole block
    // while the source has one, else what is left, then zeros. The block that
    // holds the stream's end is the last: the stream drains. False when the
    // stream stops instead. `waitedForFile` tells whether the read-ahead had
    // to be waited for.
    bool readBlock(int k, bool& waitedForFile);
    // The zeros the board gets first after the start request, while it
    // settles at the stream's rate: at the start of slot k's block from
    // `pos` on. The new position.
    uint32_t settle(int k, uint32_t pos);
    // The delivery check's hashes go to a thread of their own, where they
    // cost the worker a copy; without one, they are taken here.
    void startHashing();
    // Hands `n` bytes just read from the stream to the delivery check, with
    // the starts of the files among them.
    void noteRead(const uint8_t* bytes, uint32_t n);
    // Hands slot k's block to the delivery check, from the transfer's
    // buffer: the board took the first `n` of the stream's bytes in it.
    void noteTaken(int k, uint32_t n);

    StreamHost& s_;
    StreamRequest request_;
    Phase phase_ = Phase::Starting;
    std::unique_ptr<TransferRing> ring_;
    std::unique_ptr<ReadAhead> ahead_;
    std::optional<GapWatch> gaps_;
    FirstBlockWait firstBlockWait_;
    int newest_ = -1;  // the slot queued last with a new block
    uint32_t blockSize_ = 0;
    uint64_t bytesRead_ = 0;   // of the stream, taken from the read-ahead
    uint64_t bytesTaken_ = 0;  // of the stream, in transfers the board completed
    std::array<uint32_t, kRingDepth> slotBytes_{};   // the stream's bytes in each slot's block
    std::array<uint32_t, kRingDepth> slotDataAt_{};  // where in the block they begin
    std::array<uint64_t, kRingDepth> slotAt_{};      // their stream position
    std::array<uint64_t, kRingDepth> slotSum_{};     // their blockSum when queued
    DeliveryCheck delivery_;
    // Where the delivery check hashes, off this thread; gone before the check.
    HashThread hashes_;
    // Zeros still to go out before the stream's first byte (the settle).
    uint64_t settleLeft_ = 0;
    // What the board is given, silence too: the place of the next byte
    // queued, and whether the last one queued was the stream's. After an
    // abort, of what it took. A frame the board has begun is ended as it
    // began, with the stream's bytes or with silence.
    uint64_t boardQueued_ = 0;
    bool queuedData_ = false;
    bool takenEndsInData_ = false;  // of the blocks the board completed
    // The stream's bytes the board had not taken at an abort, queued again
    // first: at most a ring's worth.
    std::unique_ptr<uint8_t[]> held_;
    uint32_t heldAt_ = 0;
    uint32_t heldEnd_ = 0;
    bool paused_ = false;
    // After a move: the board gets silence until the read-ahead has the bytes.
    bool refilling_ = false;
    // The file the progress follows: where it starts in the stream, and which
    // byte of its data that is; its data chunk's size and its play time; its
    // place among the stream's files.
    uint64_t fileStart_ = 0;
    uint64_t fileOffset_ = 0;
    uint64_t fileBytes_ = 0;
    uint32_t fileSeconds_ = 0;
    size_t fileIndex_ = 0;
    WaveInfo fileWave_;
    // Moved to another file of the stream, which the board has not reached.
    std::optional<size_t> movingTo_;
    // A FLAC file whose STREAMINFO gives no length: the time counts up what
    // has played at `fileRate_`, and the bar stays empty.
    bool lengthUnknown_ = false;
    uint32_t fileRate_ = 0;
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
    return failure_ == Failure::None && phase_ != Phase::Stopping ? StreamEnd::PlayedOut
                                                                  : StreamEnd::Ended;
}

void Stream::beginStreaming() {
    if (phase_ == Phase::Starting) {
        phase_ = Phase::Streaming;
    }
}

void Stream::beginDraining() {
    if (phase_ != Phase::Stopping) {
        phase_ = Phase::Draining;
    }
}

void Stream::stopFor(Failure failure) {
    if (phase_ != Phase::Stopping) {
        phase_ = Phase::Stopping;
        failure_ = failure;
    } else if (failure == Failure::OutOfMemory) {
        failure_ = failure;  // told above any other (see tellOutcome)
    }
}

bool Stream::stopSeen() {
    if (phase_ != Phase::Stopping && s_.flags.stopRequested()) {
        stopFor(Failure::None);
    }
    return phase_ == Phase::Stopping;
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
    s_.moves.setWake([&usb = s_.link.usb()] { usb.wake(); });

    followFile(0, request_.wave);  // a run's first file is the loaded one
    delivery_.fileStarts(0, request_.path, request_.wave, 0);
    settleLeft_ = uint64_t(request_.settleMillis) *
                  (bytesPerSecondFor(rateIndex) / kBytesPerFrame) / 1000 * kBytesPerFrame;

    if (allocationFails("kept-back bytes")) {
        throw std::bad_alloc();
    }
    held_.reset(new (std::nothrow) uint8_t[size_t(kRingDepth) * blockSize_]);
    startHashing();
    if (!held_ || !ring_->allocate(blockSize_)) {
        stopFor(Failure::OutOfMemory);
    } else if (prime()) {
        beginStreaming();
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

    for (int k = 0; k < kRingDepth && phase_ == Phase::Starting; ++k) {
        if (!refill(k)) {
            return false;
        }
    }
    return true;
}

void Stream::loop() {
    int k = 0;
    // A board that keeps nothing moving: the first time-out aborts and sends
    // again what was not taken; a second one with nothing taken in between
    // ends the stream.
    bool timedOutSinceProgress = false;

    while (ring_->outstanding() > 0) {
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
            noteTaken(k, slotBytes_[k]);
            bytesTaken_ += slotBytes_[k];
            takenEndsInData_ = slotBytes_[k] > 0 && slotDataAt_[k] + slotBytes_[k] == blockSize_;
        }

        // The file's bar at its end before the next file is named.
        showProgress();
        tellMarks(phase_ == Phase::Draining && ring_->outstanding() == 0);

        if (!stopSeen() && phase_ == Phase::Streaming && !refill(k)) {
            return;
        }
        k = (k + 1) % kRingDepth;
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
        // A pause, a resume or a move wakes the wait (StreamMoves); while the
        // read-ahead refills after a move, the worker also looks every slice
        // for its bytes.
        const unsigned left = msLeft(deadline);
        const unsigned slice = refilling_ && !paused_ ? std::min(kMoveWaitSliceMs, left) : left;
        if (ring_->waitOrWake(k, slice)) {
            return Waited::Completed;
        }
        if (Clock::now() >= deadline) {
            return Waited::TimedOut;
        }
    }
}

bool Stream::moveDue() {
    return phase_ != Phase::Stopping &&
           (s_.moves.pending() || (refilling_ && !paused_ && ahead_->wait(0)));
}

bool Stream::goOnFromNewPlace(int oldest) {
    const StreamMoves::Asked asked = s_.moves.take();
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
    countWithdrawn(back);
    // The board has nothing queued: its clock starts again with what comes.
    gaps_->restarted(Clock::now(), 0);
    newest_ = -1;
    tellMarks(false);

    paused_ = asked.paused;
    if (asked.move) {
        moveTo(asked.index, asked.micros);
    }
    if (refilling_ && newPlaceRead(asked.move && !paused_ ? kMoveFirstBytesMs : 0)) {
        refilling_ = false;  // the bytes from the new place are there
    }
    showProgress();
    if (phase_ == Phase::Draining) {
        phase_ = Phase::Streaming;  // the stream's end is queued again, or moved from
    }
    for (int i = 0; i < kRingDepth && phase_ == Phase::Streaming; ++i) {
        if (!refill((oldest + i) % kRingDepth)) {
            return false;
        }
    }
    return true;
}

void Stream::countWithdrawn(const TransferRing::Withdrawal& back) {
    uint64_t board = boardQueued_ - uint64_t(back.count) * blockSize_;
    bool lastData = takenEndsInData_;
    uint32_t untaken = 0;
    for (int i = 0; i < back.count; ++i) {
        const int k = back.slots[i];
        const uint32_t taken = back.taken[i];
        const uint32_t dataAt = slotDataAt_[k];
        const uint32_t data = slotBytes_[k];
        const uint32_t dataTaken = taken <= dataAt ? 0 : std::min(taken - dataAt, data);
        noteTaken(k, dataTaken);
        bytesTaken_ += dataTaken;
        untaken += data - dataTaken;
        board += taken;
        if (taken > 0) {
            lastData = taken - 1 >= dataAt && taken - 1 < dataAt + data;
        }
    }
    // The bytes not taken go before those still kept back from an earlier
    // abort; together they never hold more than the ring did.
    const uint32_t capacity = uint32_t(kRingDepth) * blockSize_;
    const uint32_t kept = std::min(heldEnd_ - heldAt_, capacity - untaken);
    std::memmove(held_.get() + untaken, held_.get() + heldAt_, kept);
    uint32_t at = 0;
    for (int i = 0; i < back.count; ++i) {
        const int k = back.slots[i];
        const uint32_t dataAt = slotDataAt_[k];
        const uint32_t data = slotBytes_[k];
        const uint32_t taken = back.taken[i];
        const uint32_t dataTaken = taken <= dataAt ? 0 : std::min(taken - dataAt, data);
        std::memcpy(held_.get() + at, ring_->buffer(k) + dataAt + dataTaken, data - dataTaken);
        at += data - dataTaken;
        slotBytes_[k] = 0;
    }
    heldAt_ = 0;
    heldEnd_ = untaken + kept;
    bytesRead_ = bytesTaken_;
    boardQueued_ = board;
    queuedData_ = lastData;
    takenEndsInData_ = lastData;
}

void Stream::moveTo(size_t index, uint64_t micros) {
    // The frame the board has begun ends with the bytes it began with; the
    // rest kept back is dropped with what was read ahead.
    const uint32_t into = uint32_t(boardQueued_ % kBytesPerFrame);
    const uint32_t rest = queuedData_ && into != 0 ? kBytesPerFrame - into : 0;
    heldEnd_ = heldAt_ + std::min(rest, heldEnd_ - heldAt_);
    const uint64_t at = bytesRead_ + (heldEnd_ - heldAt_);
    delivery_.moved(at);

    uint64_t from = 0;
    if (index == fileIndex_ && fileRate_ != 0) {
        const uint64_t frame = micros * fileRate_ / 1000000;
        from = frame * kBytesPerFrame;
        // Past its end, to its last block; so is its play time as shown, which
        // is truncated to whole microseconds and so falls inside its last frame.
        const uint64_t shownEnd = fileBytes_ * 1000000 / (uint64_t(fileRate_) * kBytesPerFrame);
        if (!lengthUnknown_ && (from >= fileBytes_ || micros >= shownEnd)) {
            from = fileBytes_ > 0 ? (fileBytes_ - 1) / blockSize_ * blockSize_ : 0;
        }
        followFile(at, fileWave_, from, index);
        movingTo_.reset();
    } else {
        movingTo_ = index;  // until the board has its first byte
    }
    ahead_->moveTo(index, from, at);
    refilling_ = true;
}

bool Stream::newPlaceRead(unsigned ms) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!ahead_->wait(std::min(kMoveWaitSliceMs, msLeft(deadline)))) {
        if (msLeft(deadline) == 0 || s_.moves.pending() || s_.flags.stopRequested()) {
            return false;
        }
    }
    return true;
}

uint32_t Stream::takeHeld(uint8_t* into, uint32_t n) {
    const uint32_t take = std::min(n, heldEnd_ - heldAt_);
    std::memcpy(into, held_.get() + heldAt_, take);
    heldAt_ += take;
    return take;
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
    uint32_t got = takeHeld(into, n);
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
    uint8_t* buffer = ring_->buffer(k);
    const bool sound = !paused_ && !refilling_;
    uint32_t pos = 0;
    uint32_t dataAt = 0;
    uint32_t got = 0;
    // Between the stream's bytes and silence, the frame the board has begun
    // ends as it began, so the channels never swap.
    const uint32_t into = uint32_t(boardQueued_ % kBytesPerFrame);
    if (into != 0 && queuedData_ != sound) {
        const uint32_t rest = kBytesPerFrame - into;
        if (queuedData_) {
            got = takeHeld(buffer, rest);
            std::memset(buffer + got, 0, rest - got);
        } else {
            std::memset(buffer, 0, rest);
            dataAt = rest;
        }
        pos = rest;
    }
    if (sound) {
        pos = settle(k, pos);
        if (got == 0) {
            dataAt = pos;
        }
        const int64_t n = readStream(buffer + pos, blockSize_ - pos, waitedForFile);
        if (n < 0) {
            return false;
        }
        got += static_cast<uint32_t>(n);
        pos += static_cast<uint32_t>(n);
        // A block not filled from the file is the last. When the chunk ends
        // exactly on a block, the next read finds nothing and that last block
        // is all zeros: the board only ever gets whole blocks, and every
        // stream ends with one the chunk did not fill.
        if (pos < blockSize_) {
            beginDraining();
        }
    }
    std::memset(buffer + pos, 0, blockSize_ - pos);
    slotAt_[k] = bytesRead_;
    slotSum_[k] = blockSum(buffer + dataAt, got);
    bytesRead_ += got;
    slotBytes_[k] = got;
    slotDataAt_[k] = dataAt;
    boardQueued_ += blockSize_;
    queuedData_ = got > 0 && dataAt + got == blockSize_;
    return true;
}

uint32_t Stream::settle(int k, uint32_t pos) {
    const uint32_t zeros = static_cast<uint32_t>(std::min<uint64_t>(settleLeft_, blockSize_ - pos));
    std::memset(ring_->buffer(k) + pos, 0, zeros);
    settleLeft_ -= zeros;
    return pos + zeros;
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
    if (slotBytes_[k] > 0) {
        delivery_.taken(slotAt_[k], ring_->buffer(k) + slotDataAt_[k], n, slotSum_[k],
                        slotBytes_[k]);
    }
}

void Stream::followFile(uint64_t start, const WaveInfo& wave, uint64_t offset, size_t index) {
    fileStart_ = start;
    fileOffset_ = offset;
    fileIndex_ = index;
    fileWave_ = wave;
    fileBytes_ = wave.dataSize;
    fileSeconds_ = wave.totalSeconds;
    lengthUnknown_ = wave.flac && wave.dataSize == 0;
    fileRate_ = wave.sampleRate;
    if (lengthUnknown_) {
        s_.setProgressRange(0, 1);  // an empty bar, not Qt's busy one of a range 0 to 0
        return;
    }
    // The bar runs over the full blocks; a chunk shorter than one block gets
    // an empty range rather than a negative one.
    const uint64_t fullBlocks = fileBytes_ / blockSize_;
    const uint64_t top = fullBlocks > 0 ? fullBlocks - 1 : 0;
    s_.setProgressRange(0, static_cast<int32_t>(std::min<uint64_t>(top, INT32_MAX)));
}

void Stream::showProgress() {
    // The file's bytes the board has taken so far; for a stream of one file,
    // the stream's.
    const uint64_t taken = std::max(bytesTaken_, fileStart_) - fileStart_ + fileOffset_;
    const uint64_t bytesPerSecond = uint64_t(fileRate_) * kBytesPerFrame;
    StreamPlace place;
    place.index = movingTo_.value_or(fileIndex_);
    place.micros = bytesPerSecond && !movingTo_ ? taken * 1000000 / bytesPerSecond : 0;
    place.lengthMicros =
        !lengthUnknown_ && bytesPerSecond && !movingTo_ ? fileBytes_ * 1000000 / bytesPerSecond : 0;
    if (lengthUnknown_) {
        // The time display shows the seconds played where it would show the
        // seconds left.
        const uint64_t played = bytesPerSecond ? taken / bytesPerSecond : 0;
        s_.showProgressAt(0, static_cast<uint32_t>(std::min<uint64_t>(played, UINT32_MAX)), place);
        return;
    }
    const uint64_t blocks = taken / blockSize_;
    const uint64_t fullBlocks = fileBytes_ / blockSize_;
    const uint64_t total = fileSeconds_;
    const uint64_t done =
        fullBlocks == 0 ? total : total * std::min<uint64_t>(blocks, fullBlocks) / fullBlocks;
    // Both updates in one window call: each call costs the worker and the
    // user-interface thread a wake-up, the larger part of a block's CPU time.
    s_.showProgressAt(static_cast<int32_t>(std::min<uint64_t>(blocks, INT32_MAX)),
                      static_cast<uint32_t>(total - done), place);
}

void Stream::tellMarks(bool all) {
    while (std::optional<StreamMark> mark = ahead_->takeMark(all ? UINT64_MAX : bytesTaken_)) {
        switch (mark->kind) {
            case StreamMark::Kind::Starts: {
                // A move inside the file playing is followed already, and
                // the file is not named again.
                const bool another = mark->index != fileIndex_ || mark->at == 0;
                followFile(mark->at, mark->wave, mark->from, mark->index);
                movingTo_.reset();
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

template <typename Call>
void Stream::tell(Call call) {
    try {
        call();
    } catch (const std::bad_alloc&) {
        stopFor(Failure::OutOfMemory);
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
        ring_->abortAndDrain();
        if (stopped && failure_ != Failure::DeviceLost) {
            s_.link.usb().resetPipe(kBulkOutAddress);
        }
    }
    // The stream's memory goes before the stop request, so that the request
    // finds what it needs even when the stream ran out of it: the ring's
    // buffers, and the read-ahead's unless a read is filling it.
    ring_.reset();
    s_.moves.setWake(nullptr);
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
    if (firstBlockWait_.takeBack()) {
        tell([&] { s_.showWaitingForFile(false); });
    }
    tell([&] { s_.resetProgress(); });
    // Before the buttons come back: the next Open File or Play clears it.
    if (const std::optional<std::string> gaps = gaps_ ? gaps_->report() : std::nullopt) {
        tell([&] { s_.showNotice(*gaps); });
    }
    for (StreamMark& verdict : delivery_.takeVerdicts()) {
        verdicts_.push_back(std::move(verdict));
    }
    std::stable_sort(verdicts_.begin(), verdicts_.end(),
                     [](const StreamMark& a, const StreamMark& b) { return a.at < b.at; });
    for (const StreamMark& verdict : verdicts_) {
        for (const std::string& text : verdict.messages) {
            tell([&] { s_.showVerdict(verdict.index, text, verdict.damaged); });
        }
    }
    tell([&] { s_.restoreButtons(); });

    switch (failure_) {
        case Failure::None:
        case Failure::TooSmall:  // the front end's to say
            break;
        case Failure::ReadError:
            tell([&] { s_.showReadError(readCause_); });
            break;
        case Failure::DeviceLost:
            tell([&] { s_.showMessage(kMsgDeviceLost); });
            break;
        case Failure::NotResponding:
            tell([&] { s_.showMessage(kMsgDeviceNotResponding); });
            break;
        case Failure::OutOfMemory:
            // Told below: a call above that runs out of memory turns any
            // failure into this one, and the user is told of it once.
            break;
    }
    if (failure_ == Failure::OutOfMemory) {
        tell([&] { s_.showMessage(kOutOfMemoryText); });
    }
}

}  // namespace

StreamEnd playStream(StreamHost& host, StreamRequest request) {
    return Stream(host, std::move(request)).run();
}

}  // namespace morvane
