#include "stream/TransferRing.h"

#include <chrono>
#include <new>

#include "base/AllocationFault.h"
#include "stream/WaitDeadline.h"

namespace morvane {

namespace {
using Clock = WaitClock;
}  // namespace

TransferRing::~TransferRing() {
    if (outstanding_ > 0) {
        abortAndDrain();
    }
    for (Entry& e : slots_) {
        // A block taken whole may still be marked queued, but its transfer was collected, so its
        // buffer and slot are freed normally.
        if (e.queued && !e.takenWhole) {
            // The stack still holds this transfer and may yet touch the buffer
            // and its record: give both up instead of freeing them.
            (void)e.buffer.release();
            (void)e.slot.release();
        }
    }
}

bool TransferRing::allocate(uint32_t blockSize) {
    blockSize_ = blockSize;
    for (Entry& e : slots_) {
        if (allocationFails("ring buffer")) {
            return false;
        }
        e.buffer.reset(new (std::nothrow) uint8_t[blockSize]);
        if (!e.buffer) {
            return false;
        }
        e.slot = usb_.createSlot();
        if (!e.slot) {
            return false;
        }
    }
    return true;
}

bool TransferRing::begin(int k) {
    Entry& e = slots_[k];
    e.taken = 0;
    e.takenWhole = false;
    // Marked and counted before the stack is asked, so that a refused block is still collected
    // through finish like any other.
    e.queued = true;
    ++outstanding_;
    return usb_.beginTransfer(endpoint_, e.buffer.get(), blockSize_, *e.slot);
}

// With a block of 1000 bytes and 600 taken, this sends 400 bytes from offset 600. The slot never
// stopped being queued, so the count stays as it is.
bool TransferRing::beginRest(int k) {
    Entry& e = slots_[k];
    return usb_.beginTransfer(endpoint_, e.buffer.get() + e.taken, blockSize_ - e.taken, *e.slot);
}

bool TransferRing::wait(int k, unsigned timeoutMs) {
    return slots_[k].takenWhole || usb_.waitForTransfer(*slots_[k].slot, timeoutMs);
}

bool TransferRing::waitOrWake(int k, unsigned timeoutMs) {
    return slots_[k].takenWhole || usb_.waitForTransferOrWake(*slots_[k].slot, timeoutMs);
}

bool TransferRing::collect(int k, TransferStatus& status, uint32_t& moved) {
    Entry& e = slots_[k];
    moved = 0;
    status = usb_.finishTransfer(*e.slot, moved);
    if (status == TransferStatus::Pending) {
        return false;
    }
    // The transfer asked for the block's rest only. A stack that reports more
    // must not push `taken` past the block: beginRest would then send from
    // beyond the buffer's end, with a length that wrapped.
    e.taken += moved < blockSize_ - e.taken ? moved : blockSize_ - e.taken;
    return true;
}

TransferStatus TransferRing::finish(int k) {
    Entry& e = slots_[k];
    TransferStatus status = TransferStatus::Completed;
    if (!e.takenWhole) {
        uint32_t moved = 0;
        if (!collect(k, status, moved)) {
            return status;
        }
    }
    // A slot that is not queued must not lower the count a second time.
    if (e.queued) {
        e.queued = false;
        e.takenWhole = false;
        --outstanding_;
    }
    return status;
}

// Works in two passes. Queueing a rest during the first would place it behind later blocks'
// transfers that the stack still holds, and the board would get the stream out of order.
TransferRing::Recovery TransferRing::resendUntaken(int oldest, unsigned waitMs) {
    Recovery recovery;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    std::array<int, kRingDepth> collected{};
    int count = 0;
    for (int i = 0; i < kRingDepth && recovery.allBack; ++i) {
        const int k = (oldest + i) % kRingDepth;
        Entry& e = slots_[k];
        if (!e.queued || e.takenWhole) {
            continue;
        }
        TransferStatus status = TransferStatus::Pending;
        uint32_t moved = 0;
        // The waits share one deadline, so a slow transfer leaves less time for those after it.
        if (!usb_.waitForTransfer(*e.slot, msLeft(deadline)) || !collect(k, status, moved)) {
            recovery.allBack = false;
            break;
        }
        collected[count++] = k;
        recovery.bytesTaken += moved;
        recovery.boardGone = recovery.boardGone || status == TransferStatus::NoDevice;
    }
    for (int i = 0; i < count; ++i) {
        Entry& e = slots_[collected[i]];
        if (!recovery.allBack || recovery.boardGone) {
            // The stream ends here: these slots are free again.
            e.queued = false;
            --outstanding_;
        } else if (e.taken == blockSize_) {
            e.takenWhole = true;
        } else {
            beginRest(collected[i]);
            ++recovery.resent;
        }
    }
    return recovery;
}

// Frees each slot as soon as it is collected, so when a later transfer does not come back, the
// result still lists the ones before it.
TransferRing::Withdrawal TransferRing::withdraw(int oldest, unsigned waitMs) {
    Withdrawal back;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (int i = 0; i < kRingDepth; ++i) {
        const int k = (oldest + i) % kRingDepth;
        Entry& e = slots_[k];
        if (!e.queued) {
            continue;
        }
        if (!e.takenWhole) {
            TransferStatus status = TransferStatus::Pending;
            uint32_t moved = 0;
            if (!usb_.waitForTransfer(*e.slot, msLeft(deadline)) || !collect(k, status, moved)) {
                back.allBack = false;
                break;
            }
            back.boardGone = back.boardGone || status == TransferStatus::NoDevice;
        }
        back.slots[back.count] = k;
        back.taken[back.count] = e.takenWhole ? blockSize_ : e.taken;
        ++back.count;
        e.queued = false;
        e.takenWhole = false;
        --outstanding_;
    }
    return back;
}

TransferRing::Withdrawal TransferRing::abortAndDrain(int oldest) {
    usb_.abortPipe(endpoint_);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kDrainWaitMs);
    Withdrawal back = withdraw(oldest, kDrainWaitMs);
    for (int k = 0; k < kRingDepth && !back.allBack; ++k) {
        if (slots_[k].queued && wait(k, msLeft(deadline))) {
            finish(k);
        }
    }
    return back;
}

}  // namespace morvane
