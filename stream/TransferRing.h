#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "device/UsbLayer.h"
#include "stream/StreamTiming.h"

namespace morvane {

// The stream's ring: RING_DEPTH buffers, each with its transfer slot and the
// knowledge whether a transfer on it is still the USB stack's. A buffer is
// released only after its transfer has come back; one that never does is
// left to the process rather than freed under the stack.
class TransferRing {
  public:
    TransferRing(UsbLayer& usb, uint8_t endpoint) : usb_(usb), endpoint_(endpoint) {}
    ~TransferRing();
    TransferRing(const TransferRing&) = delete;
    TransferRing& operator=(const TransferRing&) = delete;

    // Allocates every buffer and slot once for the stream. False when memory
    // or slots could not be had.
    bool allocate(uint32_t blockSize);

    uint8_t* buffer(int k) { return slots_[k].buffer.get(); }
    uint32_t blockSize() const { return blockSize_; }
    int outstanding() const { return outstanding_; }
    bool queued(int k) const { return slots_[k].queued; }

    // Queues buffer k, a whole block. False when the stack refused it; the slot
    // then completes at once with the failure.
    bool begin(int k);
    bool wait(int k, unsigned timeoutMs);
    // Collects slot k's completed transfer.
    TransferStatus finish(int k);

    // Cancels every transfer in flight and collects them all, waiting at most
    // kDrainWaitMs in all. Slots whose transfer did not come back stay queued.
    void abortAndDrain();

    // Lets tests act out an allocation that fails.
    static std::atomic<bool> refuseAllocationForTesting;

  private:
    struct Entry {
        std::unique_ptr<uint8_t[]> buffer;
        std::unique_ptr<TransferSlot> slot;
        bool queued = false;
    };

    UsbLayer& usb_;
    uint8_t endpoint_;
    uint32_t blockSize_ = 0;
    int outstanding_ = 0;
    std::array<Entry, RING_DEPTH> slots_;
};

}  // namespace morvane
