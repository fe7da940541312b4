#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/UsbLayer.h"

struct _UMockdevTestbed;
struct _UMockdevIoctlBase;
struct _UMockdevIoctlClient;
struct _UMockdevIoctlData;

namespace morvane::test {

// How the emulated board presents itself.
struct UsbfsBoardConfig {
    bool present = true;  // false: an empty bus
    uint16_t vendor = 0x04B4;
    uint16_t product = 0x1004;
    bool withInterface = true;                   // false: a configuration with no interface
    std::vector<uint8_t> endpoints{0x02, 0x86};  // interface 0, all bulk
};

// An FX2LP audio board at the kernel's usbfs interface, emulated with
// umockdev: libusb enumerates it from a mock sysfs and its ioctls on
// /dev/bus/usb/001/002 reach this object, which answers them as the kernel
// would for a high-speed board with a vendor interface 0 (bulk OUT 0x02, bulk
// IN 0x86). The process must run under umockdev-wrapper.
//
// The board records every control request and every bulk URB, in order, and
// completes bulk URBs as the test tells it: at once, at an audio rate, or not
// at all (until discarded). It can vanish: pending URBs are then reaped with
// -ENODEV and later ioctls fail with ENODEV, as after an unplug.
//
// Create the board before the libusb context that should see it.
class UsbfsBoard {
  public:
    using Clock = std::chrono::steady_clock;
    using Config = UsbfsBoardConfig;

    enum class Completion {
        Instant,  // every URB completes as it is submitted
        Paced,    // URBs complete as the board plays them at the sample rate
        Never,    // URBs stay until discarded
    };

    struct Event {
        enum Kind { Claim, Release, Control, Bulk, Discard, ClearHalt } kind = Control;
        SetupPacket setup{};        // Control
        std::vector<uint8_t> data;  // Control: the data stage
        uint8_t endpoint = 0;       // Bulk, ClearHalt
        size_t urb = 0;             // Bulk, Discard: index into bulkUrbs()
        Clock::time_point at;
    };

    struct BulkUrb {
        static constexpr int kPending = 1;
        uint8_t endpoint = 0;
        std::vector<uint8_t> data;  // the bytes as submitted
        int status = kPending;      // 0 sent, -ENOENT discarded, -ENODEV board gone
        Clock::time_point submitted, started, finished;
    };

    UsbfsBoard() : UsbfsBoard(Config()) {}
    explicit UsbfsBoard(Config config);
    ~UsbfsBoard();
    UsbfsBoard(const UsbfsBoard&) = delete;
    UsbfsBoard& operator=(const UsbfsBoard&) = delete;

    // Paced: the board plays 6-byte frames at `sampleRateHz`; each URB
    // completes when its last frame has been played. Switching to Never holds
    // every pending URB where it is.
    void setCompletion(Completion mode, uint32_t sampleRateHz = 0);
    // Unplugs the board now.
    void vanish();
    // Unplugs the board when a bulk URB is submitted after `n` of them.
    void vanishAfterBulk(size_t n);

    std::vector<Event> events() const;
    std::vector<Event> controlRequests() const;
    std::vector<BulkUrb> bulkUrbs() const;
    // The bytes of every bulk URB submitted on `endpoint`, in order.
    std::vector<std::vector<uint8_t>> bulkData(uint8_t endpoint = 0x02) const;
    size_t bulkSubmitted() const;
    size_t bulkPending() const;  // submitted and not yet completed
    size_t maxBulkPending() const;
    // Bulk URBs still pending each time one completed in Paced mode.
    std::vector<size_t> pendingAtCompletions() const;
    // Paced: URBs that arrived after the board had played everything before
    // them (the first URB and those after a discard do not count).
    size_t underruns() const;
    bool interfaceClaimed() const;

    bool waitForBulkSubmitted(size_t n, unsigned timeoutMs) const;
    bool waitForBulkPending(size_t n, unsigned timeoutMs) const;

    // The sysfs path and device node of the board.
    static constexpr const char* kSysfsPath = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2";
    static constexpr const char* kDeviceNode = "/dev/bus/usb/001/002";

  private:
    struct Urb;

    static int handleIoctlThunk(_UMockdevIoctlBase* handler, _UMockdevIoctlClient* client,
                                void* self);
    bool handleIoctl(_UMockdevIoctlClient* client);
    void submitUrb(_UMockdevIoctlClient* client, _UMockdevIoctlData* arg);
    void reapUrb(_UMockdevIoctlClient* client, _UMockdevIoctlData* arg);
    void discardUrb(_UMockdevIoctlClient* client, _UMockdevIoctlData* arg);
    void completeLocked(Urb* urb, int status);
    void vanishLocked();
    void clockLoop();
    std::string deviceRecord() const;
    std::vector<uint8_t> descriptors() const;

    const Config config_;
    _UMockdevTestbed* testbed_ = nullptr;
    _UMockdevIoctlBase* handler_ = nullptr;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Completion mode_ = Completion::Instant;
    uint32_t sampleRateHz_ = 0;
    bool gone_ = false;
    bool removeFromBus_ = false;  // gone, and the test thread has yet to remove it
    size_t vanishAfter_ = SIZE_MAX;
    bool claimed_ = false;
    std::vector<Event> events_;
    std::vector<BulkUrb> bulk_;
    std::deque<Urb*> pending_;  // submitted, not completed, in order
    std::deque<Urb*> ready_;    // completed, waiting to be reaped
    size_t maxPending_ = 0;
    std::vector<size_t> pendingAtCompletion_;
    size_t underruns_ = 0;
    bool playing_ = false;  // Paced: playedUntil_ is the end of the audio taken
    Clock::time_point playedUntil_{};
    bool stopping_ = false;
    std::thread clock_;
};

}  // namespace morvane::test
