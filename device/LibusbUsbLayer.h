#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/BoardLocation.h"
#include "device/UsbLayer.h"

struct libusb_context;
struct libusb_device_handle;

namespace morvane {

// A known board on the bus, as `--list` shows it. Its place in the list
// returned by listAttachedBoards() is the device number open() takes.
struct AttachedBoard : BoardLocation {
    // What open() would find: None when the board can be opened and its
    // interface claimed, else why not (InUse, AccessDenied, ...).
    OpenStatus access;
};

// Every attached device whose ids are known boards (KnownBoards.h), in bus
// order (inBusOrder). Each board is opened and its interface claimed for a
// moment, to tell whether open() would get it; a kernel driver bound to it is
// left alone.
std::vector<AttachedBoard> listAttachedBoards();

// "04b4:1004 bus 001 port 1.4 address 007, high speed (480 Mbit/s)"; the speed
// only when it is known.
std::string describeBoard(const AttachedBoard& board);

// The USB layer on libusb-1.0.
//
// open(n) takes the n-th known board (see listAttachedBoards), claims
// interface 0 of its active configuration (detaching a kernel driver bound to
// it) and lists the control endpoint followed by the endpoints of the
// interface's first alternate setting. A board whose interface another program
// holds is not opened (openStatus() says InUse): a request to it would
// reconfigure that program's stream. A board without a usable configuration or
// interface still counts as open with the control endpoint alone.
//
// The layer has no thread of its own. A thread that waits for a transfer
// drives libusb's event handling itself until that transfer's completion flag
// is set, as libusb's synchronous calls do; control requests are libusb's
// synchronous call. Completions of other transfers are handled by whichever
// thread is handling events at the time: a completion only fills in the
// transfer's record and sets its flag.
//
// One call is in the layer at a time, whichever thread makes it: the player
// sends a control request only while no bulk transfer is under way, so the
// wait for a transfer may hold the layer. Every control request goes out on
// the one transfer the open made, with its buffer. libusb still allocates a
// little for each submit; the open puts memory aside for when that fails (see
// controlTransfer).
class LibusbUsbLayer final : public UsbLayer {
  public:
    LibusbUsbLayer();
    ~LibusbUsbLayer() override;
    LibusbUsbLayer(const LibusbUsbLayer&) = delete;
    LibusbUsbLayer& operator=(const LibusbUsbLayer&) = delete;

    void open(int deviceNumber) override;
    void close() override;
    bool isOpen() const override;
    OpenStatus openStatus() const override;
    // As the enumeration found it when the board was opened.
    LinkSpeed linkSpeed() const override;
    BoardLocation location() const override;

    int endpointCount() const override;
    uint8_t endpointAddress(int index) const override;

    // The transfer's wLength is `length`; IN requests, and requests longer
    // than kControlDataBytes, are refused. A submit that finds no memory is
    // tried once more with the memory the open put aside given back: the
    // stop at the end of a stream that ran out of memory still goes out.
    bool controlTransfer(const SetupPacket& setup, uint8_t* data, int32_t& length,
                         unsigned timeoutMs) override;

    // libusb sizes its requests from each transfer: nothing to set. False
    // when no board is open.
    bool setTransferSize(uint8_t endpoint, uint32_t bytes) override;

    std::unique_ptr<TransferSlot> createSlot() override;
    bool beginTransfer(uint8_t endpoint, uint8_t* buffer, uint32_t length,
                       TransferSlot& slot) override;
    bool waitForTransfer(TransferSlot& slot, unsigned timeoutMs) override;
    bool waitForTransferOrWake(TransferSlot& slot, unsigned timeoutMs) override;
    void wake() override;
    TransferStatus finishTransfer(TransferSlot& slot, uint32_t& transferred) override;

    void abortPipe(uint8_t endpoint) override;
    bool resetPipe(uint8_t endpoint) override;

    // Transfer records not yet released: one a slot, and one a transfer still
    // in flight after its slot has gone. Zero once every slot is gone and
    // every transfer has come back.
    size_t liveTransferRecords() const;

    struct Shared;   // transfer bookkeeping, shared with the slots
    struct Control;  // the control requests' transfer and buffer

  private:
    void openLocked(int deviceNumber);
    void closeLocked();

    libusb_context* context_ = nullptr;
    int initError_ = 0;  // libusb_init's error when context_ is null
    std::shared_ptr<Shared> shared_;

    // Held by every call for its length.
    mutable std::mutex deviceMutex_;
    // The transfer wait, woken by wake() when `wakeable`.
    bool waitFor(TransferSlot& slot, unsigned timeoutMs, bool wakeable);
    std::atomic<bool> wakeAsked_{false};
    // context_ for wake(), which any thread may call.
    std::atomic<libusb_context*> wakeContext_{nullptr};
    // Bulk transfers submitted so far, under deviceMutex_: abortPipe cancels
    // the newest first.
    uint64_t submissions_ = 0;
    libusb_device_handle* handle_ = nullptr;
    bool claimed_ = false;
    // Made by open, before a command can send anything, and gone with the
    // board at close.
    std::unique_ptr<Control> control_;
    // Memory put aside for a control request whose submit finds none: a
    // stream that ran out of memory may leave libusb none for its stop
    // request, and a board left started plays on. Made at the first open,
    // while the C library still maps a block this large on its own, and kept
    // across opens: freed, it goes back to the system, so that any thread,
    // even one with no heap of its own, can have it. Made again at the next
    // open once spent.
    static constexpr size_t kReserveBytes = size_t{256} * 1024;
    std::unique_ptr<uint8_t[]> reserve_;
    std::vector<uint8_t> endpoints_;  // entry 0 is the control endpoint
    LinkSpeed speed_ = LinkSpeed::Unknown;
    BoardLocation location_;  // of the open board
    OpenStatus status_{OpenFailure::Absent, ""};
};

}  // namespace morvane
