#include "stream/StreamWorker.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "device/AllocationFault.h"
#include "stream/FileSources.h"
#include "stream/FirstBlockWait.h"
#include "stream/GapWatch.h"
#include "stream/ReadAhead.h"
#include "stream/StreamTiming.h"
#include "stream/TransferRing.h"
#include "texts/Texts.h"

namespace morvane {

namespace {

using Clock = std::chrono::steady_clock;

enum class Failure { None, ReadError, DeviceLost, NotResponding, OutOfMemory };

// How often the worker looks up while it waits for the file: at Stop, at the
// board's newest transfer, at the read-ahead. Well inside one block.
constexpr unsigned kFileWaitSliceMs = 5;

// Read from the file (or the read-ahead) for one block.
enum class BlockRead { Read, Failed, Stopped };

// Made before any stream, so that telling the user memory ran out needs none.
const std::string kOutOfMemoryText = kMsgOutOfMemory;

// One stream from its first block to its release.
class Stream {
  public:
    explicit Stream(StreamHost& host) : s_(host) {}

    StreamEnd run();

  private:
    void stream();
    // Starts the reader thread of the read-ahead.
    bool startReading(int32_t rateIndex);
    bool prime(int32_t rateIndex);
    void loop();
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
    // Follows the file from stream position `start` on in the progress.
    void followFile(uint64_t start, const WaveInfo& wave);
    // Tells the host of the run's marks whose byte the board has taken; once
    // the stream's last block is, of every mark left.
    void tellMarks(bool all);
    void end();
    // A window call at the end; one that runs out of memory is skipped, and
    // the user is told so.
    template <typename Call>
    void tell(Call call);

    // Reads the next block of the stream into slot k's buffer: a whole block
    // while the source has one, else what is left, then zeros. The block that
    // holds the stream's end is the last: `running` is cleared.
    // `waitedForFile` tells whether the read-ahead had to be waited for.
    BlockRead readBlock(int k, bool& waitedForFile);

    StreamHost& s_;
    std::unique_ptr<TransferRing> ring_;
    std::unique_ptr<StreamSource> source_;  // before the read-ahead that reads it
    std::unique_ptr<ReadAhead> ahead_;
    std::optional<GapWatch> gaps_;
    FirstBlockWait firstBlockWait_;
    int newest_ = -1;  // the slot queued last with a new block
    uint32_t blockSize_ = 0;
    uint64_t bytesRead_ = 0;   // of the stream, taken from the read-ahead
    uint64_t bytesTaken_ = 0;  // of the stream, in transfers the board completed
    std::array<uint32_t, kRingDepth> slotBytes_{};  // the stream's bytes in each slot's block
    // The file the progress follows: where it starts in the stream, its data
    // chunk's size and its play time.
    uint64_t fileStart_ = 0;
    uint64_t fileBytes_ = 0;
    uint32_t fileSeconds_ = 0;
    Failure failure_ = Failure::None;
    uint32_t readCause_ = 0;
    bool fileTooSmall_ = false;
};

StreamEnd Stream::run() {
    try {
        stream();
    } catch (const std::bad_alloc&) {
        failure_ = Failure::OutOfMemory;
    }
    end();
    return fileTooSmall_ ? StreamEnd::FileTooSmall : StreamEnd::Ended;
}

void Stream::stream() {
    // Waits for the user-interface thread, so Play has returned and sent its
    // start request before the first block goes out.
    const int32_t rateIndex = s_.readControls();
    blockSize_ = blockSizeFor(rateIndex);
    gaps_.emplace(std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(double(blockSize_) / bytesPerSecondFor(rateIndex))));
    const uint8_t endpoint = kBulkOutAddress;
    if (allocationFails("transfer ring")) {
        throw std::bad_alloc();
    }
    ring_ = std::make_unique<TransferRing>(s_.link.usb(), endpoint);
    s_.link.usb().setTransferSize(endpoint, blockSize_);
    s_.blockCount = 0;

    followFile(0, s_.wave);  // a run's first file is the loaded one

    if (allocationFails("stream source")) {
        throw std::bad_alloc();
    }
    if (s_.run.empty()) {
        source_ = std::make_unique<ChunkSource>(s_.file, s_.wave.dataOffset, s_.wave.dataSize);
    } else {
        source_ = std::make_unique<RunSource>(s_.file, s_.run);
    }

    if (!ring_->allocate(blockSize_)) {
        failure_ = Failure::OutOfMemory;
    } else if (prime(rateIndex)) {
        loop();
    }
}

bool Stream::startReading(int32_t rateIndex) {
    // Read in steps of a ring's worth of blocks, so the file is read in runs of
    // several hundred kilobytes and each read is one block multiple.
    const uint64_t readSize = uint64_t(kRingDepth) * blockSize_;
    const uint64_t capacity =
        readAheadBytes(bytesPerSecondFor(rateIndex), readSize, source_->expectedBytes());
    if (allocationFails("read-ahead")) {
        throw std::bad_alloc();
    }
    ahead_ = std::make_unique<ReadAhead>(*source_);
    // A stream that cannot have its buffer or its reader thread does not
    // start: both are what the system ran out of.
    if (capacity > SIZE_MAX || !ahead_->allocate(size_t(capacity), size_t(readSize)) ||
        !ahead_->start()) {
        failure_ = Failure::OutOfMemory;
        return false;
    }
    return true;
}

bool Stream::prime(int32_t rateIndex) {
    // A file holding at most kRingDepth - 1 blocks from the data offset on
    // cannot fill the ring, nor can a run whose files together hold no more.
    // The stream ends before any audio goes out, and tells its host so; the
    // board, already started, is stopped and released.
    if (source_->tooSmall(blockSize_)) {
        fileTooSmall_ = true;
        return false;
    }
    // The reader starts once the file's size has been asked: from here on
    // the file is the reader thread's alone.
    if (!startReading(rateIndex)) {
        return false;
    }

    for (int k = 0; k < kRingDepth && s_.flags.running(); ++k) {
        bool waitedForFile = false;
        if (readBlock(k, waitedForFile) != BlockRead::Read) {
            return false;
        }
        submit(k, waitedForFile);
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
        if (!ring_->wait(k, kTransferWaitMs)) {
            // Stop pressed while the board stalls: the user has ended the
            // stream, so the stall is not worth telling. Asked again after
            // the recovery's wait, so that no further wait comes between
            // Stop and the drain (see StreamTimeouts.h).
            if (s_.flags.stopRequested() || !recoverFromStall(k, timedOutSinceProgress) ||
                s_.flags.stopRequested()) {
                return;
            }
            continue;  // slot k again: its rest is queued, or the board took it whole
        }
        const TransferStatus status = ring_->finish(k);
        if (status == TransferStatus::NoDevice) {
            failure_ = Failure::DeviceLost;
            return;
        }
        if (status == TransferStatus::Completed) {
            timedOutSinceProgress = false;
            gaps_->completed(Clock::now(), ring_->outstanding());
            bytesTaken_ += slotBytes_[k];
        }

        // The file's bar at its end before the next file is named.
        showProgress();
        tellMarks(!s_.flags.running() && ring_->outstanding() == 0);

        if (s_.flags.running() && !s_.flags.stopRequested() && !refill(k)) {
            return;
        }
        k = (k + 1) % kRingDepth;
        if (s_.flags.stopRequested()) {
            return;
        }
    }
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
        failure_ = Failure::DeviceLost;
        return false;
    }
    if (!back.allBack || (back.bytesTaken == 0 && timedOutSinceProgress)) {
        if (!s_.flags.stopRequested()) {
            failure_ = Failure::NotResponding;
        }
        return false;
    }
    timedOutSinceProgress = true;
    return true;
}

bool Stream::refill(int k) {
    bool waitedForFile = false;
    if (readBlock(k, waitedForFile) != BlockRead::Read) {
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
        if (s_.flags.stopRequested()) {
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

BlockRead Stream::readBlock(int k, bool& waitedForFile) {
    uint8_t* buffer = ring_->buffer(k);
    uint32_t got = 0;
    while (got < blockSize_) {
        if (!ahead_->wait(0)) {
            waitedForFile = true;
            if (!waitForFile()) {
                // Stopped while the board may be dry: that gap counts too.
                const Clock::time_point now = Clock::now();
                noteNewestTaken(now);
                gaps_->endedEarly(now, true);
                return BlockRead::Stopped;
            }
        }
        const int64_t n = ahead_->read(buffer + got, blockSize_ - got);
        if (n < 0) {
            failure_ = Failure::ReadError;
            readCause_ = ahead_->lastError();
            return BlockRead::Failed;
        }
        if (n == 0) {
            break;  // the stream ends: its chunks, or a file that ends first
        }
        got += static_cast<uint32_t>(n);
    }
    std::memset(buffer + got, 0, blockSize_ - got);
    bytesRead_ += got;
    slotBytes_[k] = got;
    if (got == blockSize_) {
        ++s_.blockCount;
    }
    // A block not filled from the file is the last. When the chunk ends exactly
    // on a block, the next read finds nothing and that last block is all
    // zeros: the board only ever gets whole blocks, and every stream ends
    // with one the chunk did not fill.
    if (got < blockSize_) {
        s_.flags.clearRunning();
    }
    return BlockRead::Read;
}

void Stream::followFile(uint64_t start, const WaveInfo& wave) {
    fileStart_ = start;
    fileBytes_ = wave.dataSize;
    fileSeconds_ = wave.totalSeconds;
    // The bar runs over the full blocks; a chunk shorter than one block gets
    // an empty range rather than a negative one.
    const uint64_t fullBlocks = fileBytes_ / blockSize_;
    const uint64_t top = fullBlocks > 0 ? fullBlocks - 1 : 0;
    s_.setProgressRange(0, static_cast<int32_t>(std::min<uint64_t>(top, INT32_MAX)));
}

void Stream::showProgress() {
    // The file's whole blocks the board has taken so far; for a stream of one
    // file, the stream's.
    const uint64_t blocks = (std::max(bytesTaken_, fileStart_) - fileStart_) / blockSize_;
    const uint64_t fullBlocks = fileBytes_ / blockSize_;
    const uint64_t total = fileSeconds_;
    const uint64_t done =
        fullBlocks == 0 ? total : total * std::min<uint64_t>(blocks, fullBlocks) / fullBlocks;
    // Both updates in one window call: each call costs the worker and the
    // user-interface thread a wake-up, the larger part of a block's CPU time.
    s_.showProgress(static_cast<int32_t>(std::min<uint64_t>(blocks, INT32_MAX)),
                    static_cast<uint32_t>(total - done));
}

void Stream::tellMarks(bool all) {
    while (std::optional<StreamMark> mark = source_->takeMark(all ? UINT64_MAX : bytesTaken_)) {
        const RunFile& file = s_.run.at(mark->file);
        switch (mark->kind) {
            case StreamMark::Kind::Starts:
                followFile(mark->at, file.wave);
                s_.showRunFile(mark->file, true);
                showProgress();  // the new file from its start
                break;
            case StreamMark::Kind::LeftOut:
                s_.showRunFile(mark->file, false);
                s_.showMessage(mark->message);
                break;
            case StreamMark::Kind::ReadFailed:
                s_.showMessage(mark->message);
                break;
        }
    }
}

template <typename Call>
void Stream::tell(Call call) {
    try {
        call();
    } catch (const std::bad_alloc&) {
        failure_ = Failure::OutOfMemory;
    }
}

void Stream::end() {
    const bool stopped = s_.flags.stopRequested() || failure_ != Failure::None;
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
    ring_.reset();
    s_.flags.clearRunning();

    // The board is stopped and released before the buttons come back, so a
    // click on Open File or Play never meets the worker on the device. The
    // stop request needs no memory (UsbLayer::controlTransfer): it goes out
    // after every failure, and after a file too small to stream too: Play has
    // started the board, and no stream leaves it started.
    s_.link.sendStop();
    s_.link.closeDevice();
    // Only now is the reader thread waited for: a read of the file that hangs
    // holds up the end of the stream, not the board's stop. The reader is
    // gone before the file is closed, and the buffer with it.
    ahead_.reset();
    s_.file.close();

    if (firstBlockWait_.takeBack()) {
        tell([&] { s_.showWaitingForFile(false); });
    }
    tell([&] { s_.resetProgress(); });
    // Before the buttons come back: the next Open File or Play clears it.
    if (const std::optional<std::string> gaps = gaps_ ? gaps_->report() : std::nullopt) {
        tell([&] { s_.showNotice(*gaps); });
    }
    tell([&] { s_.restoreButtons(); });

    switch (failure_) {
        case Failure::None:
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

StreamEnd StreamWorker(StreamHost& host) {
    return Stream(host).run();
}

}  // namespace morvane
