#include "stream/StreamWorker.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "device/AllocationFault.h"
#include "stream/StreamTiming.h"
#include "stream/TransferRing.h"
#include "texts/Texts.h"

namespace morvane {

namespace {

std::atomic<int> fileTooSmallExitStatus{0};

enum class Failure { None, ReadError, DeviceLost, NotResponding, OutOfMemory };

// Made before any stream, so that telling the user memory ran out needs none.
const std::string kOutOfMemoryText = kMsgOutOfMemory;

// One stream from its first block to its release.
class Stream {
  public:
    explicit Stream(StreamHost& host) : s_(host) {}

    void run();

  private:
    void stream();
    bool prime();
    void loop();
    // After slot k's transfer has timed out: aborts the endpoint and sends
    // again what the board did not take. False when the stream must end.
    bool recoverFromStall(int k, bool& timedOutSinceProgress);
    bool refill(int k);
    // The progress bar and the remaining time after a completed block.
    void showProgress();
    void end();
    // A window call at the end; one that runs out of memory is skipped, and
    // the user is told so.
    template <typename Call>
    void tell(Call call);

    // Reads the next block of the data chunk into slot k's buffer: a whole
    // block while the chunk has one, else what is left, then zeros. The block
    // that holds the chunk's end, or the file's if it ends first, is the last:
    // `running` is cleared. False on a read error.
    bool readBlock(int k);

    StreamHost& s_;
    std::unique_ptr<TransferRing> ring_;
    uint32_t blockSize_ = 0;
    uint64_t fullBlocks_ = 0;
    uint64_t chunkLeft_ = 0;
    Failure failure_ = Failure::None;
    uint32_t readCause_ = 0;
};

void Stream::run() {
    try {
        stream();
    } catch (const std::bad_alloc&) {
        failure_ = Failure::OutOfMemory;
    }
    end();
}

void Stream::stream() {
    // Waits for the user-interface thread, so Play has returned and sent its
    // start request before the first block goes out.
    blockSize_ = blockSizeFor(s_.readControls());
    const uint8_t endpoint = s_.link.bulkOut.value_or(kBulkOutAddress);
    if (allocationFails("transfer ring")) {
        throw std::bad_alloc();
    }
    ring_ = std::make_unique<TransferRing>(s_.link.usb(), endpoint);
    s_.link.usb().setTransferSize(endpoint, blockSize_);
    s_.blockCount = 0;

    fullBlocks_ = s_.wave.dataSize / blockSize_;
    chunkLeft_ = s_.wave.dataSize;
    // The bar runs over the full blocks; a chunk shorter than one block gets
    // an empty range rather than a negative one.
    const uint64_t top = fullBlocks_ > 0 ? fullBlocks_ - 1 : 0;
    s_.setProgressRange(0, static_cast<int32_t>(std::min<uint64_t>(top, INT32_MAX)));

    if (!ring_->allocate(blockSize_)) {
        failure_ = Failure::OutOfMemory;
    } else if (prime()) {
        loop();
    }
}

bool Stream::prime() {
    // A file holding at most RING_DEPTH - 1 blocks from the data offset on
    // cannot fill the ring. The program then says so on standard output and
    // ends at once with status 0, before any audio goes out: the board is
    // left as Play left it, started but never sent a block or a stop.
    if (fileTooSmall(s_.file.size(), s_.wave.dataOffset, blockSize_)) {
        std::fputs(kMsgFileTooSmall, stdout);
        std::fflush(stdout);
        std::_Exit(fileTooSmallExitStatus.load());
    }

    for (int k = 0; k < RING_DEPTH && s_.flags.running(); ++k) {
        if (!readBlock(k)) {
            return false;
        }
        ring_->begin(k);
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
            // stream, so the stall is not worth telling.
            if (s_.flags.stopRequested() || !recoverFromStall(k, timedOutSinceProgress)) {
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
        }

        showProgress();

        if (s_.flags.running() && !s_.flags.stopRequested() && !refill(k)) {
            return;
        }
        k = (k + 1) % RING_DEPTH;
        if (s_.flags.stopRequested()) {
            return;
        }
    }
}

bool Stream::recoverFromStall(int k, bool& timedOutSinceProgress) {
    // The abort hands every queued transfer back with the count the board
    // took of it. Queued again from there, oldest first and before any new
    // block, they give the board the stream it would have had, only later.
    s_.link.usb().abortPipe(*s_.link.bulkOut);
    const TransferRing::Recovery back = ring_->resendUntaken(k, kTransferWaitMs);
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
    if (!readBlock(k)) {
        return false;
    }
    ring_->begin(k);
    return true;
}

bool Stream::readBlock(int k) {
    uint8_t* buffer = ring_->buffer(k);
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(chunkLeft_, blockSize_));
    uint32_t got = 0;
    while (got < want) {
        const int64_t n = s_.file.read(buffer + got, want - got);
        if (n < 0) {
            failure_ = Failure::ReadError;
            readCause_ = s_.file.lastError();
            return false;
        }
        if (n == 0) {
            break;  // the file ends before its chunk does
        }
        got += static_cast<uint32_t>(n);
    }
    std::memset(buffer + got, 0, blockSize_ - got);
    chunkLeft_ -= got;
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
    return true;
}

void Stream::showProgress() {
    const uint64_t total = s_.wave.totalSeconds;
    const uint64_t done =
        fullBlocks_ == 0 ? total
                         : total * std::min<uint64_t>(s_.blockCount, fullBlocks_) / fullBlocks_;
    // Both updates in one window call: each call costs the worker and the
    // user-interface thread a wake-up, the larger part of a block's CPU time.
    s_.showProgress(static_cast<int32_t>(std::min<uint64_t>(s_.blockCount, INT32_MAX)),
                    static_cast<uint32_t>(total - done));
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
    if (ring_ && (ring_->outstanding() > 0 || stopped)) {
        ring_->abortAndDrain();
        if (stopped && failure_ != Failure::DeviceLost) {
            s_.link.usb().resetPipe(*s_.link.bulkOut);
        }
    }
    ring_.reset();
    s_.file.close();
    s_.flags.clearRunning();

    // The board is stopped and released before the buttons come back, so a
    // click on Open File or Play never meets the worker on the device.
    s_.link.sendStop();
    s_.link.closeDevice();

    tell([&] { s_.resetProgress(); });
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
            break;
    }
    if (failure_ == Failure::OutOfMemory) {
        tell([&] { s_.showMessage(kOutOfMemoryText); });
    }
}

}  // namespace

void setFileTooSmallExitStatus(int status) {
    fileTooSmallExitStatus.store(status);
}

int StreamWorker(StreamHost& host) {
    Stream(host).run();
    return 1;
}

}  // namespace morvane
