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

// umockdev's own struct names, so this header needs none of GLib's.
struct _UMockdevTestbed;      // NOLINT(bugprone-reserved-identifier)
struct _UMockdevIoctlBase;    // NOLINT(bugprone-reserved-identifier)
struct _UMockdevIoctlClient;  // NOLINT(bugprone-reserved-identifier)
struct _UMockdevIoctlData;    // NOLINT(bugprone-reserved-identifier)

namespace morvane::test {

// How the emulated board presents itself.
struct UsbfsBoardConfig {
    bool present = true;  // false: an empty bus
    uint16_t vendor = 0x04B4;
    uint16_t product = 0x1004;
    bool withInterface = true;                   // false: a configuration with no interface
    std::vector<uint8_t> endpoints{0x02, 0x86};  // interface 0, all bulk
    int claimErrno = 0;                          // EBUSY: another program has claimed interface 0
    // The sysfs "speed" attribute, the link's Mbit/s as the kernel writes it:
    // "1.5", "12", "480". Only the attribute changes; the descriptors and the
    // packets stay those of high speed.
    const char* speed = "480";
    // How long a reap with nothing to reap may wait for a completion, in ms;
    // 0 answers at once (see UsbfsBoard).
    unsigned reapWaitMs = 0;
    // Paced: bytes the board holds ahead of what it plays. A URB completes
    // when its last byte is in that buffer, this much before the board has
    // played it: one block, as the board's firmware buffers, makes the host
    // see each transfer complete a block before the board runs out of it.
    // 0: a URB completes when its last frame has been played.
    uint32_t bufferBytes = 0;
    // A fault in the host's memory, not on the wire: when bulk URB number
    // `flipUrb` (from 0) is submitted, the bit `flipMask` of its byte
    // `flipByte` is flipped in the host's transfer buffer before the board
    // takes it, so the board and the buffer both hold the changed byte, as
    // when memory is overwritten between the queueing and the USB stack.
    size_t flipUrb = SIZE_MAX;
    size_t flipByte = 0;
    uint8_t flipMask = 0;
};

// An FX2LP audio board at the kernel's usbfs interface, emulated with
// umockdev: libusb enumerates it from a mock sysfs and its ioctls on
// /dev/bus/usb/001/002 reach this object, which answers them as the kernel
// would for a high-speed board with a vendor interface 0 (bulk OUT 0x02, bulk
// IN 0x86). The process must run under umockdev-wrapper.
//
// The board records every control request and every bulk URB, in order, and
// completes bulk URBs as the test tells it: at once, at an audio rate, or not
// at all (until discarded). It takes URBs in the order they were submitted; a
// discarded URB reports the whole 512-byte packets the board had taken of it.
// It can vanish: pending URBs are then reaped with -ENODEV and later ioctls
// fail with ENODEV, as after an unplug.
//
// The emulated device node always polls ready, so libusb's event loop, which
// polls the node and then reaps until nothing is left, spins while transfers
// are pending. With `reapWaitMs` set, the board stands in for the kernel's
// blocking poll: a reap that finds nothing, when the client's last ioctl was
// a reap that found nothing too, is held until one of the client's URBs
// completes or the time is up (then EAGAIN). The first empty reap after any
// other ioctl answers at once: it ends the reaps that drain what a poll
// found, or it is a look with no time-out (libusb handles events once with
// a zero timeval), whose poll the kernel answers at once. A wait for events
// makes two empty reaps in a row, so it is held at its second. The client's
// other ioctls on that file wait behind a held reap (umockdev serialises
// them), where the kernel would run them at once; and a held reap ignores
// the poll's own time-out, which the board cannot see.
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
        size_t taken = 0;           // bytes the board took: all when sent
        Clock::time_point submitted, started, finished;
    };

    UsbfsBoard();
    explicit UsbfsBoard(Config config);
    ~UsbfsBoard();
    UsbfsBoard(const UsbfsBoard&) = delete;
    UsbfsBoard& operator=(const UsbfsBoard&) = delete;

    // Paced: the board plays 6-byte frames at `sampleRateHz`; each URB
    // completes when its last frame has been played. Switching to Never holds
    // every pending URB where it is.
    void setCompletion(Completion mode, uint32_t sampleRateHz = 0);
    // Paced: the board stops taking data for `ms`, halfway through the URB it
    // is playing (now, when it plays none).
    void stall(unsigned ms);
    // The host's next reap that finds nothing is answered so only `ms` later,
    // as when the process was stopped (SIGSTOP, a suspend) between the
    // kernel's answer and its reading of it: what completes meanwhile waits
    // for the reap after.
    void holdNextEmptyReap(unsigned ms);
    // Plugs in a board made with `present` false (once).
    void plugIn();
    // Unplugs the board now.
    void vanish();
    // Plugs the board in again after vanish(), on the same port: to the host
    // it is a board just powered up, with no interface claimed.
    void plugBackIn();
    // Unplugs the board when a bulk URB is submitted after `n` of them.
    void vanishAfterBulk(size_t n);

    std::vector<Event> events() const;
    std::vector<Event> controlRequests() const;
    std::vector<BulkUrb> bulkUrbs() const;
    // The bytes of every bulk URB submitted on `endpoint`, in order.
    std::vector<std::vector<uint8_t>> bulkData(uint8_t endpoint = 0x02) const;
    // Every byte the board took on `endpoint`, in order.
    std::vector<uint8_t> bytesTaken(uint8_t endpoint = 0x02) const;
    size_t bulkSubmitted() const;
    size_t bulkPending() const;  // submitted and not yet completed
    size_t maxBulkPending() const;
    // Bulk URBs still pending each time one completed in Paced mode.
    std::vector<size_t> pendingAtCompletions() const;
    // Paced: URBs that arrived after the board had played everything before
    // them (the first URB and those after a discard do not count).
    size_t underruns() const;
    // Paced: the silence those underruns left, in all: from the board playing
    // its last frame to the next URB's arrival.
    Clock::duration underrunTime() const;
    // Paced: each underrun's silence, in order.
    std::vector<Clock::duration> underrunLengths() const;
    bool interfaceClaimed() const;
    // Every ioctl the host made on the board's device node: opening it with
    // libusb makes one, merely listing the bus none.
    size_t ioctls() const;

    bool waitForBulkSubmitted(size_t n, unsigned timeoutMs) const;
    bool waitForBulkPending(size_t n, unsigned timeoutMs) const;

    // The sysfs path and device node of the board.
    static constexpr const char* kSysfsPath = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2";
    static constexpr const char* kDeviceNode = "/dev/bus/usb/001/002";
    // The file that stands for the device node in the test bed, for a test
    // that changes its access.
    std::string deviceNodeFile() const;

  private:
    struct Urb;

    static int handleIoctlThunk(_UMockdevIoctlBase* handler, _UMockdevIoctlClient* client,
                                void* self);
    bool handleIoctl(_UMockdevIoctlClient* client);
    void submitUrb(_UMockdevIoctlClient* client, _UMockdevIoctlData* arg);
    // The configured flip, in the client's buffer of the bulk URB `urb`.
    void flipBitOf(const void* urb, _UMockdevIoctlData* buffer);
    void reapUrb(_UMockdevIoctlClient* client, _UMockdevIoctlData* arg);
    Urb* takeReadyLocked(_UMockdevIoctlClient* client);
    void forgetIdleLocked(_UMockdevIoctlClient* client);
    void discardUrb(_UMockdevIoctlClient* client, _UMockdevIoctlData* arg);
    // Hands a completed URB to a reap held for its client, or queues it.
    void completeLocked(Urb* urb, int status);
    // Answers a reap with `urb`; `slot` is the reap's pointer slot, resolved.
    static void deliver(_UMockdevIoctlClient* client, _UMockdevIoctlData* slot, Urb* urb);
    // Ends the held reaps due by `t` (all: every one) with `error`.
    void releaseHeldReapsLocked(Clock::time_point t, int error, bool all = false);
    // Paced: bytes of the URB the board has taken by `t`, into its buffer or
    // played, in whole packets.
    size_t playedLocked(const Urb& urb, Clock::time_point t) const;
    // Paced: how long the board plays `bytes`.
    Clock::duration audioTime(uint32_t bytes) const;
    void vanishLocked();
    // Paced: the timed URB that completes first, if any.
    Urb* nextDueLocked() const;
    // Completes every timed URB due by `now`; whether there was one.
    bool completeDueLocked(Clock::time_point now);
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
    size_t vanishAfter_ = SIZE_MAX;
    bool claimed_ = false;
    size_t ioctls_ = 0;
    std::vector<Event> events_;
    std::vector<BulkUrb> bulk_;
    std::deque<Urb*> pending_;  // submitted, not completed, in order
    std::deque<Urb*> ready_;    // completed, waiting to be reaped
    struct HeldReap {
        _UMockdevIoctlClient* client;
        _UMockdevIoctlData* slot;  // referenced
        Clock::time_point until;
    };
    std::vector<HeldReap> heldReaps_;
    // Clients whose last ioctl was a reap that found nothing: only their next
    // empty reap is held. Any other ioctl, or a reap that gets a URB, takes
    // the client out.
    std::vector<_UMockdevIoctlClient*> idle_;
    size_t maxPending_ = 0;
    unsigned holdNextEmptyReapMs_ = 0;
    std::vector<size_t> pendingAtCompletion_;
    size_t underruns_ = 0;
    Clock::duration underrunTime_{};
    std::vector<Clock::duration> underrunLengths_;
    bool playing_ = false;  // Paced: playedUntil_ is the end of the audio taken
    Clock::time_point playedUntil_{};
    Clock::time_point stalledUntil_{};
    bool stopping_ = false;
    std::thread clock_;
};

// While it lives, the calling thread cannot open the board's device node, as
// an ordinary user without the udev rule cannot: the node's mode is 0 and, for
// root, the thread's capabilities to override file modes are dropped.
class DeviceNodeDenied {
  public:
    explicit DeviceNodeDenied(const UsbfsBoard& board);
    ~DeviceNodeDenied();
    DeviceNodeDenied(const DeviceNodeDenied&) = delete;
    DeviceNodeDenied& operator=(const DeviceNodeDenied&) = delete;

  private:
    std::string node_;
    bool capsDropped_ = false;
    uint32_t savedEffective_[2] = {};
};

}  // namespace morvane::test
