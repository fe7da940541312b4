#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "device/UsbLayer.h"

namespace morvane {

// An FX2LP board in the same process, behind the UsbLayer interface. It keeps
// a log of everything the host did, and behaves as a test tells it: absent,
// without endpoint 0x02, completing at once, on an audio clock, late, never,
// failing, or vanishing part-way. Thread-safe like the real layer.
//
// Like a real bulk endpoint it takes transfers in the order they were queued:
// none completes while one queued before it is still in flight. An aborted
// transfer reports what the board had taken of it, as the USB stack does: on
// the audio clock, the whole 512-byte packets played before the abort. Like a
// USB stack, too, the board hands aborted transfers back a little after the
// abort (kCancelDelay), not during it: a host that does not wait for them
// finds them still in flight.
class SimulatedBoard final : public UsbLayer {
  public:
    // How long after an abort the cancelled transfers come back.
    static constexpr std::chrono::milliseconds kCancelDelay{5};

    enum class Completion {
        Instant,  // every transfer completes as it is queued
        Paced,    // completes when the board has played it (bytesPerSecond)
        Late,     // completes lateMs after it was queued
        Never,    // completes only when aborted
    };

    struct Event {
        enum Kind { Open, Close, Control, Bulk, SetTransferSize, Abort, Reset };
        explicit Event(Kind kind) : kind(kind) {}
        Kind kind;
        SetupPacket setup{};        // Control
        std::vector<uint8_t> data;  // Control data stage, or the Bulk bytes the board took
        uint8_t endpoint = 0;       // Bulk, SetTransferSize, Abort, Reset
        uint32_t value = 0;         // SetTransferSize bytes
        TransferStatus status = TransferStatus::Pending;  // Bulk: how it ended
    };

    SimulatedBoard();
    ~SimulatedBoard() override;

    // --- what the test sets ---
    void setPresent(bool present);
    // Addresses of the interface's endpoints (entries 1 .. count-1).
    void setEndpoints(std::vector<uint8_t> addresses);
    // The speed the board is connected at (high speed unless told).
    void setLinkSpeed(LinkSpeed speed);
    void setCompletion(Completion mode, uint32_t bytesPerSecond = 0, unsigned lateMs = 0);
    // From bulk transfer number `n` on (0-based, counting queued transfers),
    // every transfer completes with `status`.
    void failTransfersFrom(size_t n, TransferStatus status);
    // After `n` bulk transfers have been queued the board is unplugged: queued
    // and later transfers end with NoDevice and control requests fail.
    void vanishAfterTransfers(size_t n);
    // Bulk transfer number `n` completes only when aborted, having taken its
    // first `takenBytes` (in whole packets); the board takes nothing queued
    // after it until then. Each call holds one more transfer.
    void holdTransfer(size_t n, uint32_t takenBytes = 0);
    // An aborted transfer the board had taken whole reports `extraBytes` more
    // than it was asked to move, as a USB stack may: the host must not go
    // past its buffer for them.
    void overstateCancelledWhole(uint32_t extraBytes);
    void unplug();
    // Seen for every control request, before it is answered.
    void onControl(std::function<void(const SetupPacket&)> hook);
    // Whether the log keeps the bytes of every bulk transfer (the default).
    // A long stream that is only timed turns it off, so the board does not
    // hold a copy of the whole file.
    void recordBulkBytes(bool on);

    // --- what the test reads ---
    std::vector<Event> events() const;
    std::vector<Event> controlRequests() const;
    // Bytes of every bulk transfer the board took, in order, per transfer.
    std::vector<std::vector<uint8_t>> bulkTransfers() const;
    // Every byte the board took, in order: completed transfers whole, aborted
    // ones as far as the board had taken them.
    std::vector<uint8_t> bytesTaken() const;
    // Transfers in flight each time one completed, before the host refilled.
    std::vector<int> inFlightAtCompletions() const;
    int maxInFlight() const;
    size_t underruns() const;  // Paced: times the board ran out of data
    size_t liveSlots() const;  // slots created and not yet destroyed
    size_t inFlight() const;   // transfers queued and not yet completed
    size_t transfersQueued() const;
    // Waits until `n` bulk transfers have been queued, or the time passes.
    bool waitForQueued(size_t n, unsigned timeoutMs) const;
    // Forgets the log so far (events, bulk bytes, in-flight counts), for tests
    // that run many streams on one board; transfer numbers keep counting. Only
    // between streams: false, and nothing forgotten, while a transfer is queued.
    bool clearLog();

    // --- UsbLayer ---
    void open(int deviceNumber) override;
    void close() override;
    bool isOpen() const override;
    LinkSpeed linkSpeed() const override;
    int endpointCount() const override;
    uint8_t endpointAddress(int index) const override;
    bool controlTransfer(const SetupPacket& setup, uint8_t* data, int32_t& length,
                         unsigned timeoutMs) override;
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

  private:
    using Clock = std::chrono::steady_clock;
    struct Slot;
    size_t queueLocked(Slot& slot, uint8_t endpoint, uint8_t* buffer, uint32_t length);
    bool scheduleLocked(Slot& slot, size_t index);
    bool scheduleOnClockLocked(Slot& slot, Clock::time_point now);
    void completeLocked(Slot& slot, TransferStatus status);
    void clockLoop();
    size_t inFlightLocked() const;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool present_ = true;
    bool open_ = false;
    bool unplugged_ = false;
    std::vector<uint8_t> endpoints_ = {0x02, 0x86};
    LinkSpeed speed_ = LinkSpeed::High;
    Completion mode_ = Completion::Instant;
    uint32_t bytesPerSecond_ = 0;
    unsigned lateMs_ = 0;
    size_t failFrom_ = SIZE_MAX;
    TransferStatus failStatus_ = TransferStatus::Failed;
    size_t vanishAfter_ = SIZE_MAX;
    std::vector<std::pair<size_t, uint32_t>> held_;  // transfer number, bytes it takes
    uint32_t overstated_ = 0;
    std::function<void(const SetupPacket&)> controlHook_;
    bool recordBulk_ = true;
    bool woken_ = false;  // wake() called since the last wait it ended

    std::vector<Event> events_;
    std::deque<Slot*> queue_;  // in flight, oldest first
    size_t queuedCount_ = 0;
    mutable int queuedWaiters_ = 0;  // threads in waitForQueued
    std::vector<int> inFlightAtCompletion_;
    int maxInFlight_ = 0;
    size_t underruns_ = 0;
    size_t liveSlots_ = 0;
    Clock::time_point playedUntil_{};  // Paced: end of the audio taken so far
    bool stopping_ = false;
    std::thread clock_;
};

}  // namespace morvane
