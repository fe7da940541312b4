#pragma once

#include <atomic>
#include <memory>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/KnownBoards.h"
#include "device/UsbLayer.h"

struct libusb_context;
struct libusb_device_handle;

namespace morvane {

// A known board on the bus, as `--list` shows it. Its place in the list
// returned by listAttachedBoards() is the device number open() takes.
struct AttachedBoard {
    BoardId id;
    uint8_t bus = 0;
    uint8_t address = 0;
    std::vector<uint8_t> ports;  // port numbers from the root hub down
};

// Every attached device whose ids are known boards (KnownBoards.h), ordered
// by bus and port path, so numbers stay put while the same boards are plugged.
std::vector<AttachedBoard> listAttachedBoards();

// "04b4:1004 bus 001 port 1.4 address 007"
std::string describeBoard(const AttachedBoard& board);

// The USB layer on libusb-1.0.
//
// open(n) takes the n-th known board (see listAttachedBoards), claims
// interface 0 of its active configuration (detaching a kernel driver bound to
// it) and lists the control endpoint followed by the endpoints of the
// interface's first alternate setting. A board without a usable configuration
// or interface, or whose interface another program holds, still counts as open
// with the control endpoint alone.
//
// Bulk transfers complete on an event thread that runs while a board is open.
// open() starts it, so open() must be called from a thread of normal priority
// (the user-interface thread); the streaming worker only closes the board.
//
// Control requests may come from one thread while another runs bulk
// transfers; open and close wait for both to be out of the layer.
class LibusbUsbLayer final : public UsbLayer {
  public:
    LibusbUsbLayer();
    ~LibusbUsbLayer() override;
    LibusbUsbLayer(const LibusbUsbLayer&) = delete;
    LibusbUsbLayer& operator=(const LibusbUsbLayer&) = delete;

    void open(int deviceNumber) override;
    void close() override;
    bool isOpen() const override;

    int endpointCount() const override;
    uint8_t endpointAddress(int index) const override;

    // The transfer's wLength is `length`; IN requests are refused.
    bool controlTransfer(const SetupPacket& setup, uint8_t* data, int32_t& length,
                         unsigned timeoutMs) override;

    // libusb sizes its requests from each transfer; the value is only kept.
    bool setTransferSize(uint8_t endpoint, uint32_t bytes) override;

    std::unique_ptr<TransferSlot> createSlot() override;
    bool beginTransfer(uint8_t endpoint, uint8_t* buffer, uint32_t length,
                       TransferSlot& slot) override;
    bool waitForTransfer(TransferSlot& slot, unsigned timeoutMs) override;
    TransferStatus finishTransfer(TransferSlot& slot, uint32_t& transferred) override;

    void abortPipe(uint8_t endpoint) override;
    bool resetPipe(uint8_t endpoint) override;

    // How long close() waits for cancelled transfers to come back.
    static constexpr unsigned kCloseWaitMs = 2000;

    struct Shared;  // transfer bookkeeping, shared with the slots

  private:
    void closeLocked();
    void eventLoop();

    libusb_context* context_ = nullptr;
    std::shared_ptr<Shared> shared_;

    // Held shared by every use of the handle, exclusively by open and close.
    mutable std::shared_mutex deviceMutex_;
    libusb_device_handle* handle_ = nullptr;
    bool claimed_ = false;
    std::vector<uint8_t> endpoints_;  // entry 0 is the control endpoint
    std::atomic<uint32_t> transferSize_{0};

    std::thread eventThread_;
    std::atomic<bool> stopEvents_{false};
};

}  // namespace morvane
