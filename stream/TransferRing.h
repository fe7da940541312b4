#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "device/UsbLayer.h"
#include "stream/StreamTiming.h"

namespace morvane {

// The stream's ring: kRingDepth buffers, each with its transfer slot and the
// knowledge whether a transfer on it is still the USB stack's. A buffer is
// released only after its transfer has come back; one that never does is
// left to the process rather than freed under the stack.
//
// Slots are queued in ring order, so from the oldest slot on the ring holds
// the stream's blocks in the order they went to the board.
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
    const uint8_t* buffer(int k) const { return slots_[k].buffer.get(); }
    uint32_t blockSize() const { return blockSize_; }
    int outstanding() const { return outstanding_; }
    bool queued(int k) const { return slots_[k].queued; }

    // Queues buffer k, a whole block. False when the stack refused it; the slot
    // then completes at once with the failure.
    bool begin(int k);
    bool wait(int k, unsigned timeoutMs);
    // As wait, and false early once the USB layer's wake() is called.
    bool waitOrWake(int k, unsigned timeoutMs);
    // Pending while the stack still has slot k's transfer. A block that
    // resendUntaken found taken whole is Completed without asking the stack.
    TransferStatus finish(int k);

    // After the endpoint's transfers were aborted: what came back.
    struct Recovery {
        bool allBack = true;     // every aborted transfer came back in time
        bool boardGone = false;  // one came back with the board gone
        uint64_t bytesTaken = 0;
        int resent = 0;  // blocks queued again from their first byte not taken
    };
    // Collects every transfer in flight, oldest (slot `oldest`) first, then
    // queues again, in the same order, what the board did not take of each
    // block: from its first byte not taken to its end. A block the board took
    // whole stays to be collected as Completed. Waits at most `waitMs` in all
    // for the transfers to come back; when one does not, or the board has
    // gone, nothing is queued again.
    Recovery resendUntaken(int oldest, unsigned waitMs);

    // After the endpoint's transfers were aborted, for the stream to go on
    // from a new place: collects every transfer in flight, oldest (slot
    // `oldest`) first, with the bytes the board took of each block (its
    // beginning), and frees their slots. Waits at most `waitMs` in all; a
    // transfer that does not come back stays queued, and so do those after it.
    struct Withdrawal {
        bool allBack = true;
        bool boardGone = false;
        int count = 0;
        std::array<int, kRingDepth> slots{};       // oldest first
        std::array<uint32_t, kRingDepth> taken{};  // of each slot's block
    };
    Withdrawal withdraw(int oldest, unsigned waitMs);

    // Cancels every transfer in flight and collects them all, oldest (slot
    // `oldest`) first, waiting at most kDrainWaitMs in all: the withdrawal,
    // whole when every one came back. Slots whose transfer did not come back
    // stay queued.
    Withdrawal abortAndDrain(int oldest = 0);

  private:
    struct Entry {
        std::unique_ptr<uint8_t[]> buffer;
        std::unique_ptr<TransferSlot> slot;
        bool queued = false;
        bool takenWhole = false;  // collected by resendUntaken: the board has it all
        uint32_t taken = 0;       // bytes of the block the board has taken
    };

    bool beginRest(int k);
    // Collects slot k's transfer and counts what the board took; false while
    // the stack still has it.
    bool collect(int k, TransferStatus& status, uint32_t& moved);

    UsbLayer& usb_;
    uint8_t endpoint_;
    uint32_t blockSize_ = 0;
    int outstanding_ = 0;
    std::array<Entry, kRingDepth> slots_;
};

}  // namespace morvane
