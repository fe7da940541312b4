#include "stream/TransferRing.h"

#include <chrono>
#include <new>

namespace morvane {

std::atomic<bool> TransferRing::refuseAllocationForTesting{false};

TransferRing::~TransferRing() {
    if (outstanding_ > 0) {
        abortAndDrain();
    }
    for (Entry& e : slots_) {
        if (e.queued) {
            // The stack still holds this transfer and may yet touch the buffer
            // and its record: give both up instead of freeing them.
            (void)e.buffer.release();
            (void)e.slot.release();
        }
    }
}

bool TransferRing::allocate(uint32_t blockSize) {
    if (refuseAllocationForTesting.load()) {
        return false;
    }
    blockSize_ = blockSize;
    for (Entry& e : slots_) {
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
    e.queued = true;
    ++outstanding_;
    return usb_.beginTransfer(endpoint_, e.buffer.get(), blockSize_, *e.slot);
}

bool TransferRing::wait(int k, unsigned timeoutMs) {
    return usb_.waitForTransfer(*slots_[k].slot, timeoutMs);
}

TransferStatus TransferRing::finish(int k) {
    Entry& e = slots_[k];
    uint32_t transferred = 0;
    const TransferStatus status = usb_.finishTransfer(*e.slot, transferred);
    if (status != TransferStatus::Pending && e.queued) {
        e.queued = false;
        --outstanding_;
    }
    return status;
}

void TransferRing::abortAndDrain() {
    usb_.abortPipe(endpoint_);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainWaitMs);
    for (int k = 0; k < RING_DEPTH; ++k) {
        if (!slots_[k].queued) {
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (usb_.waitForTransfer(*slots_[k].slot, left.count() > 0 ? unsigned(left.count()) : 0)) {
            finish(k);
        }
    }
}

}  // namespace morvane
