#pragma once

#include <cstdint>
#include <memory>

#include "device/BoardLocation.h"
#include "device/LinkSpeed.h"

namespace morvane {

// The eight bytes of a USB control request's setup stage.
struct SetupPacket {
    uint8_t bmRequestType = 0;
    uint8_t bRequest = 0;
    uint16_t wValue = 0;
    uint16_t wIndex = 0;
    uint16_t wLength = 0;
};

// How a bulk transfer ended, as finishTransfer reports it.
enum class TransferStatus {
    Completed,  // all bytes went out
    Pending,    // still owned by the USB stack (finishTransfer called too early)
    Cancelled,  // aborted by abortPipe
    TimedOut,
    Stalled,
    NoDevice,  // the board is gone
    Failed,    // any other error
};

// Why the last open() left no board open.
enum class OpenFailure {
    None,          // the board is open
    Absent,        // no such board on the bus
    InUse,         // another program holds the board's interface
    AccessDenied,  // the system does not let this user open the board
    NoDriver,      // the board has no driver the USB stack can use (Windows: WinUSB not bound)
    NoMemory,      // an allocation failed on the way
    UsbStack,      // the USB stack itself could not be started
    Other,         // the board is there but would not open
};

struct OpenStatus {
    OpenFailure failure = OpenFailure::None;
    // The USB stack's name for its error (UsbStack, Other), else "".
    const char* error = "";
};

// One transfer slot of the stream ring: the USB layer's per-transfer record and
// its completion signal. A slot carries at most one transfer at a time. It must
// not be destroyed while a transfer begun on it has not been finished.
class TransferSlot {
  public:
    virtual ~TransferSlot() = default;
};

// The largest data stage of a control request the layer has room for
// beforehand: one packet of a high-speed control endpoint, more than any of
// the board's requests carries.
inline constexpr int32_t kControlDataBytes = 64;

// The operations the player needs from a USB stack. Endpoint entry 0 is the
// control endpoint; entries 1 .. count-1 are the active interface's endpoints
// in descriptor order. Any thread may call it; the player makes a control
// request only while no bulk transfer is under way.
class UsbLayer {
  public:
    virtual ~UsbLayer() = default;

    // Closes any open device, then opens board number `deviceNumber` and
    // rebuilds the endpoint list. The board is present exactly when isOpen().
    virtual void open(int deviceNumber) = 0;
    // Releases the board; the endpoint list becomes empty. Any transfer still
    // in flight is cancelled and waited for first.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // What the last open() found.
    virtual OpenStatus openStatus() const {
        return isOpen() ? OpenStatus{} : OpenStatus{OpenFailure::Absent, ""};
    }

    // The open board's link speed; Unknown while none is open, or when the
    // stack cannot tell.
    virtual LinkSpeed linkSpeed() const = 0;
    // Where the open board sits on the bus, its ids and its speed; all zero
    // and Unknown while none is open, or when the stack cannot tell.
    virtual BoardLocation location() const { return {}; }

    virtual int endpointCount() const = 0;
    virtual uint8_t endpointAddress(int index) const = 0;

    // Synchronous control transfer of `length` bytes of `data` (OUT requests
    // only). Waits at most `timeoutMs`, then aborts. Writes the count moved back
    // into `length`; returns true on success.
    //
    // A request of up to kControlDataBytes needs no memory: what it takes is
    // made, or put aside, when the board is opened. So the stop request at a
    // stream's end goes out however short of memory the stream ran.
    virtual bool controlTransfer(const SetupPacket& setup, uint8_t* data, int32_t& length,
                                 unsigned timeoutMs) = 0;

    virtual bool setTransferSize(uint8_t endpoint, uint32_t bytes) = 0;

    // A new slot, or nullptr when memory for it could not be had.
    virtual std::unique_ptr<TransferSlot> createSlot() = 0;

    // Queues an asynchronous OUT transfer of `length` bytes of `buffer` on the
    // slot. The buffer must stay valid until finishTransfer. Returns false when
    // the transfer could not be queued; the slot then counts as completed with
    // a failure status, so waitForTransfer returns at once.
    virtual bool beginTransfer(uint8_t endpoint, uint8_t* buffer, uint32_t length,
                               TransferSlot& slot) = 0;
    // True when the slot's transfer has completed within `timeoutMs` (at once
    // when it already has). A time-out of 0 asks without waiting.
    virtual bool waitForTransfer(TransferSlot& slot, unsigned timeoutMs) = 0;
    // As waitForTransfer, but it also returns false, early, once wake() has
    // been called since the last wait that did: the streaming worker waits
    // so, and a pause or a seek asks it to look up at once.
    virtual bool waitForTransferOrWake(TransferSlot& slot, unsigned timeoutMs) {
        return waitForTransfer(slot, timeoutMs);
    }
    // Any thread: ends a waitForTransferOrWake under way, or the next one.
    virtual void wake() {}
    // Collects a completed transfer: the bytes moved and how it ended. The slot
    // is free again afterwards unless Pending is returned.
    virtual TransferStatus finishTransfer(TransferSlot& slot, uint32_t& transferred) = 0;

    // Cancels every outstanding transfer of the endpoint; they still complete
    // (as Cancelled) and must be finished. A cancelled transfer reports the
    // bytes the board took before the cancel: a beginning of the buffer.
    virtual void abortPipe(uint8_t endpoint) = 0;
    // Clears the endpoint's halt and data toggle.
    virtual bool resetPipe(uint8_t endpoint) = 0;
};

}  // namespace morvane
