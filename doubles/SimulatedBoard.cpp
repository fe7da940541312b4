/*
 * Runs a simulated USB board on two sides: host calls log an Event and queue Slots, and a clock
 * thread ends the transfers whose time has come. beginTransfer numbers and queues a slot, then
 * scheduleLocked ends it at once, gives it a due time or leaves it for an abort; completeLocked
 * takes it off the queue, and finishTransfer hands the result back and frees the slot for reuse.
 * One mutex guards the settings, the log, the queue and the slots' fields, and methods ending in
 * Locked expect it to be held. Waiters sleep on changed_, so a change they wait for has to be
 * followed by a notify.
 */
#include "doubles/SimulatedBoard.h"

#include <algorithm>
#include <cstring>

#include "device/VendorRequests.h"

namespace morvane {

struct SimulatedBoard::Slot final : TransferSlot {
    // A slot goes from Idle to InFlight in queueLocked, to Done in completeLocked, and back to
    // Idle when finishTransfer collects the result.
    enum State { Idle, InFlight, Done };

    explicit Slot(SimulatedBoard& board) : board(board) {}
    ~Slot() override {
        // Takes the board's mutex, so the board has to outlive its slots.
        std::lock_guard<std::mutex> lock(board.mutex_);
        --board.liveSlots_;
        // A slot must never go while its transfer is queued; if a host does
        // that, drop it from the queue so the board does not touch freed memory.
        auto& q = board.queue_;
        q.erase(std::remove(q.begin(), q.end(), this), q.end());
    }

    SimulatedBoard& board;
    State state = Idle;
    TransferStatus status = TransferStatus::Failed;
    uint8_t endpoint = 0;
    uint8_t* buffer = nullptr;
    uint32_t length = 0;
    uint32_t actual = 0;
    // Place of this transfer's entry in events_. It stays right because the log only grows while a
    // transfer is queued: clearLog refuses until the queue is empty.
    size_t eventIndex = 0;
    bool held = false;      // completes only when aborted
    uint32_t heldTake = 0;  // held: the bytes it takes before that
    // How it ends when its due time comes: Completed, or Cancelled after an
    // abort.
    TransferStatus endsWith = TransferStatus::Completed;
    Clock::time_point start{};  // Paced: when its first byte plays
    // A zero time point means no due time, and the clock thread then leaves the transfer alone.
    Clock::time_point due{};
};

namespace {

// Bulk OUT goes in 512-byte packets at high speed.
constexpr uint32_t kPacketBytes = 512;

}  // namespace

// clock_ is the last member declared, so the mutex, the queue and the settings exist before the
// thread starts to use them.
SimulatedBoard::SimulatedBoard() : clock_([this] { clockLoop(); }) {}

SimulatedBoard::~SimulatedBoard() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock, so the clock thread cannot miss it between its check and its wait.
        // The join then has to come before the members are destroyed.
        stopping_ = true;
    }
    changed_.notify_all();
    clock_.join();
}

void SimulatedBoard::setPresent(bool present) {
    std::lock_guard<std::mutex> lock(mutex_);
    present_ = present;
}

void SimulatedBoard::setLinkSpeed(LinkSpeed speed) {
    std::lock_guard<std::mutex> lock(mutex_);
    speed_ = speed;
}

void SimulatedBoard::setEndpoints(std::vector<uint8_t> addresses) {
    std::lock_guard<std::mutex> lock(mutex_);
    endpoints_ = std::move(addresses);
}

// The mode is read as a transfer is queued, so transfers already in flight keep the due time they
// were given.
void SimulatedBoard::setCompletion(Completion mode, uint32_t bytesPerSecond, unsigned lateMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    mode_ = mode;
    bytesPerSecond_ = bytesPerSecond;
    lateMs_ = lateMs;
}

void SimulatedBoard::failTransfersFrom(size_t n, TransferStatus status) {
    std::lock_guard<std::mutex> lock(mutex_);
    failFrom_ = n;
    failStatus_ = status;
}

void SimulatedBoard::vanishAfterTransfers(size_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    vanishAfter_ = n;
}

void SimulatedBoard::holdTransfer(size_t n, uint32_t takenBytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Numbers are compared with the 0-based count of queued transfers. If one number is given
    // twice, the first entry wins.
    held_.emplace_back(n, takenBytes);
}

void SimulatedBoard::overstateCancelledWhole(uint32_t extraBytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    overstated_ = extraBytes;
}

// Queued transfers end at once, without the delay an abort has. unplugged_ is not cleared again,
// so a later open() leaves the board closed even after setPresent(true).
void SimulatedBoard::unplug() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        unplugged_ = true;
        present_ = false;
        while (!queue_.empty()) {
            // completeLocked takes the slot off the queue, which is what ends this loop.
            completeLocked(*queue_.front(), TransferStatus::NoDevice);
        }
    }
    changed_.notify_all();
}

void SimulatedBoard::onControl(std::function<void(const SetupPacket&)> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    controlHook_ = std::move(hook);
}

void SimulatedBoard::recordBulkBytes(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    recordBulk_ = on;
}

std::vector<SimulatedBoard::Event> SimulatedBoard::events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

std::vector<SimulatedBoard::Event> SimulatedBoard::controlRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Event> out;
    for (const Event& e : events_) {
        if (e.kind == Event::Control) {
            out.push_back(e);
        }
    }
    return out;
}

std::vector<std::vector<uint8_t>> SimulatedBoard::bulkTransfers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::vector<uint8_t>> out;
    for (const Event& e : events_) {
        // Aborted transfers are left out even if the board took part of them; bytesTaken includes
        // those. With recording off, a completed transfer still gives an entry, but an empty one.
        if (e.kind == Event::Bulk && e.status == TransferStatus::Completed) {
            out.push_back(e.data);
        }
    }
    return out;
}

std::vector<uint8_t> SimulatedBoard::bytesTaken() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uint8_t> out;
    for (const Event& e : events_) {
        if (e.kind == Event::Bulk) {
            out.insert(out.end(), e.data.begin(), e.data.end());
        }
    }
    return out;
}

std::vector<int> SimulatedBoard::inFlightAtCompletions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return inFlightAtCompletion_;
}

int SimulatedBoard::maxInFlight() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return maxInFlight_;
}

size_t SimulatedBoard::underruns() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return underruns_;
}

size_t SimulatedBoard::liveSlots() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return liveSlots_;
}

size_t SimulatedBoard::inFlight() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

size_t SimulatedBoard::transfersQueued() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queuedCount_;
}

bool SimulatedBoard::waitForQueued(size_t n, unsigned timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // While this count is above zero, scheduleOnClockLocked asks for a notify on each paced
    // transfer. Without it, a transfer queued behind others would not wake this wait.
    ++queuedWaiters_;
    const bool reached = changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                           [&] { return queuedCount_ >= n; });
    --queuedWaiters_;
    return reached;
}

bool SimulatedBoard::clearLog() {
    std::lock_guard<std::mutex> lock(mutex_);
    // A slot in flight holds an index into events_, and completeLocked writes through it, so the
    // log must not shrink under a queued transfer.
    if (!queue_.empty()) {
        return false;
    }
    events_.clear();
    inFlightAtCompletion_.clear();
    return true;
}

void SimulatedBoard::open(int deviceNumber) {
    // close() locks the mutex itself, so it has to run before the lock below is taken.
    close();
    std::lock_guard<std::mutex> lock(mutex_);
    // The attempt is logged even when it fails; the caller learns the outcome from isOpen().
    events_.push_back(Event{Event::Open});
    open_ = present_ && !unplugged_ && deviceNumber == 0;
}

void SimulatedBoard::close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Closing a closed board logs nothing, so the Close entries match the opens that
        // succeeded.
        if (!open_) {
            return;
        }
        while (!queue_.empty()) {
            // Cancelled here and now, not after kCancelDelay. The slot keeps the byte count an
            // earlier abortPipe gave it, or 0 if there was none.
            completeLocked(*queue_.front(), TransferStatus::Cancelled);
        }
        events_.push_back(Event{Event::Close});
        open_ = false;
    }
    changed_.notify_all();
}

bool SimulatedBoard::isOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
}

LinkSpeed SimulatedBoard::linkSpeed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_ ? speed_ : LinkSpeed::Unknown;
}

int SimulatedBoard::endpointCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The extra one is entry 0, which is not in endpoints_: the default two addresses give a count
    // of 3.
    return open_ ? 1 + static_cast<int>(endpoints_.size()) : 0;
}

uint8_t SimulatedBoard::endpointAddress(int index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Entry 0 and indexes out of range give 0; index 1 is endpoints_[0].
    if (!open_ || index <= 0 || index > static_cast<int>(endpoints_.size())) {
        return 0;
    }
    return endpoints_[index - 1];
}

bool SimulatedBoard::controlTransfer(const SetupPacket& setup, uint8_t* data, int32_t& length,
                                     unsigned /*timeoutMs*/) {
    std::function<void(const SetupPacket&)> hook;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The hook is copied and then run with the mutex free, so it may call the board's own
        // methods without a deadlock.
        hook = controlHook_;
    }
    if (hook) {
        hook(setup);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked after the hook has run: a hook that calls unplug() makes this very request fail.
    if (!open_ || unplugged_ || length < 0) {
        length = 0;
        return false;
    }
    Event e{Event::Control};
    e.setup = setup;
    e.data.assign(data, data + length);
    events_.push_back(std::move(e));
    return true;
}

bool SimulatedBoard::setTransferSize(uint8_t endpoint, uint32_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    Event e{Event::SetTransferSize};
    e.endpoint = endpoint;
    e.value = bytes;
    events_.push_back(std::move(e));
    return open_;
}

std::unique_ptr<TransferSlot> SimulatedBoard::createSlot() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Balanced by the decrement in ~Slot, so liveSlots() returns to 0 once the host has destroyed
    // its slots.
    ++liveSlots_;
    return std::make_unique<Slot>(*this);
}

// Returns false only when the transfer has already ended with NoDevice. Other failures, a stall
// for instance, count as begun and come out of finishTransfer.
bool SimulatedBoard::beginTransfer(uint8_t endpoint, uint8_t* buffer, uint32_t length,
                                   TransferSlot& transferSlot) {
    Slot& slot = static_cast<Slot&>(transferSlot);
    bool wake = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wake = scheduleLocked(slot, queueLocked(slot, endpoint, buffer, length));
    }
    if (wake) {
        changed_.notify_all();
    }
    // The lock was free for the notify, so the clock thread or another caller may have ended the
    // transfer meanwhile; its state is read afresh.
    std::lock_guard<std::mutex> lock(mutex_);
    return slot.state != Slot::Done || slot.status != TransferStatus::NoDevice;
}

// Logs the transfer and puts it at the end of the queue; returns its number.
size_t SimulatedBoard::queueLocked(Slot& slot, uint8_t endpoint, uint8_t* buffer, uint32_t length) {
    Event e{Event::Bulk};
    e.endpoint = endpoint;
    // Taken before the push, so it is the index the new entry gets.
    slot.eventIndex = events_.size();
    events_.push_back(std::move(e));
    slot.endpoint = endpoint;
    slot.buffer = buffer;
    slot.length = length;
    slot.actual = 0;
    slot.start = Clock::time_point{};
    // A reused slot still carries the times of its last transfer. Left in place, an old due time
    // would let the clock thread end a held transfer.
    slot.due = Clock::time_point{};
    slot.held = false;
    slot.endsWith = TransferStatus::Completed;
    slot.state = Slot::InFlight;
    queue_.push_back(&slot);
    maxInFlight_ = std::max(maxInFlight_, static_cast<int>(queue_.size()));
    // Returns the count before the increment: the first transfer is number 0.
    return queuedCount_++;
}

// How transfer number `index`, just queued, ends: now, at a due time the clock
// thread keeps, or only when aborted. True when the clock thread must look.
bool SimulatedBoard::scheduleLocked(Slot& slot, size_t index) {
    const auto held = std::find_if(held_.begin(), held_.end(),
                                   [index](const auto& h) { return h.first == index; });
    // The order of the cases matters: a missing board outranks a bad endpoint, which outranks a
    // hold, which outranks a set failure. With vanishAfter_ at 3, transfers 0 to 2 run normally,
    // and number 3 ends with NoDevice together with those still queued.
    if (!open_ || unplugged_ || index >= vanishAfter_) {
        unplugged_ = unplugged_ || open_;
        present_ = false;
        while (!queue_.empty()) {
            completeLocked(*queue_.front(), TransferStatus::NoDevice);
        }
    } else if (slot.endpoint != kBulkOutAddress ||
               std::find(endpoints_.begin(), endpoints_.end(), slot.endpoint) == endpoints_.end()) {
        completeLocked(slot, TransferStatus::Stalled);
    } else if (held != held_.end()) {
        // Left in flight with no due time: only an abort ends it.
        slot.held = true;
        slot.heldTake = held->second;
    } else if (index >= failFrom_) {
        completeLocked(slot, failStatus_);
    } else if (mode_ == Completion::Instant) {
        // The slot is already in the queue, so a size of 1 means nothing is ahead of it. Otherwise
        // a held or aborted transfer is, and the clock thread ends this one once that has gone.
        if (queue_.size() == 1) {
            completeLocked(slot, TransferStatus::Completed);
        } else {
            slot.due = Clock::now();  // after those queued before it
        }
    } else if (mode_ == Completion::Late) {
        slot.due = Clock::now() + std::chrono::milliseconds(lateMs_);
    } else if (mode_ == Completion::Paced) {
        return scheduleOnClockLocked(slot, Clock::now());
    }
    return true;
}

// Paced: the transfer plays once those before it have, or now when the board
// has run out.
bool SimulatedBoard::scheduleOnClockLocked(Slot& slot, Clock::time_point now) {
    const bool idle = now > playedUntil_;
    // queuedCount_ already includes this transfer, so the first one is no underrun. Nor is the
    // first after an abort, which sets playedUntil_ back to zero.
    if (idle && queuedCount_ > 1 && playedUntil_ != Clock::time_point{}) {
        ++underruns_;
    }
    const Clock::time_point start = idle ? now : playedUntil_;
    // At 1,000,000 bytes per second, 500,000 bytes play for 0.5 s. Two such transfers queued
    // together at time 0 are due at 0.5 s and 1.0 s. The lower bound of 1 keeps a rate of 0 from
    // dividing by zero.
    const auto playNs = std::chrono::nanoseconds(
        static_cast<int64_t>(1e9 * slot.length / std::max<uint32_t>(bytesPerSecond_, 1)));
    slot.start = start;
    slot.due = start + playNs;
    playedUntil_ = slot.due;
    // Queued behind others, this transfer ends after them: the clock thread,
    // timing the first, is left asleep unless a test waits for the count.
    // Waking it on every transfer cost the host a wake-up per block.
    return queue_.size() == 1 || queuedWaiters_ > 0;
}

bool SimulatedBoard::waitForTransfer(TransferSlot& transferSlot, unsigned timeoutMs) {
    Slot& slot = static_cast<Slot&>(transferSlot);
    std::unique_lock<std::mutex> lock(mutex_);
    // The result stays in the slot; finishTransfer collects it. False means the time ran out and
    // the transfer is still the board's.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return slot.state == Slot::Done; });
}

bool SimulatedBoard::waitForTransferOrWake(TransferSlot& transferSlot, unsigned timeoutMs) {
    Slot& slot = static_cast<Slot&>(transferSlot);
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                      [&] { return slot.state == Slot::Done || woken_; });
    // A finished transfer comes before a wake. woken_ then stays set, and the next wait on an
    // unfinished transfer returns false at once.
    if (slot.state == Slot::Done) {
        return true;
    }
    woken_ = false;
    return false;
}

void SimulatedBoard::wake() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        woken_ = true;
    }
    changed_.notify_all();
}

TransferStatus SimulatedBoard::finishTransfer(TransferSlot& transferSlot, uint32_t& transferred) {
    Slot& slot = static_cast<Slot&>(transferSlot);
    std::lock_guard<std::mutex> lock(mutex_);
    transferred = 0;
    if (slot.state == Slot::InFlight) {
        return TransferStatus::Pending;
    }
    if (slot.state == Slot::Idle) {
        return TransferStatus::Failed;
    }
    // The result can be collected once: a second call finds the slot Idle and gets Failed.
    slot.state = Slot::Idle;
    transferred = slot.actual;
    // With 512 extra bytes set, a cancelled transfer of 1024 bytes that was taken whole reports
    // 1536. One cut short at 512 still reports 512.
    if (slot.status == TransferStatus::Cancelled && slot.actual == slot.length) {
        transferred += overstated_;
    }
    return slot.status;
}

void SimulatedBoard::abortPipe(uint8_t endpoint) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Event e{Event::Abort};
        e.endpoint = endpoint;
        events_.push_back(std::move(e));
        std::vector<Slot*> cancel;
        for (Slot* s : queue_) {
            if (s->endpoint == endpoint) {
                cancel.push_back(s);
            }
        }
        const Clock::time_point now = Clock::now();
        for (Slot* s : cancel) {
            // What went out before the abort, in whole packets.
            uint32_t bytes = 0;
            if (s->held) {
                bytes = std::min(s->heldTake, s->length);
            } else if (s->start != Clock::time_point{} && now > s->start) {
                // Example: at 1,000,000 bytes per second, an abort 1.3 ms after the start finds
                // 1300 bytes played, which the rounding below cuts to two packets, 1024 bytes.
                // Only paced transfers have a start, so late ones report 0.
                const double played = std::chrono::duration<double>(now - s->start).count() *
                                      std::max<uint32_t>(bytesPerSecond_, 1);
                bytes = played >= s->length ? s->length : uint32_t(played);
            }
            s->actual = bytes / kPacketBytes * kPacketBytes;
            // Handed back by the clock thread, in queue order.
            s->endsWith = TransferStatus::Cancelled;
            s->due = now + kCancelDelay;
        }
        // The next paced transfer starts at its own time, not after the audio that was cancelled.
        playedUntil_ = Clock::time_point{};
    }
    changed_.notify_all();
}

bool SimulatedBoard::resetPipe(uint8_t endpoint) {
    std::lock_guard<std::mutex> lock(mutex_);
    Event e{Event::Reset};
    e.endpoint = endpoint;
    events_.push_back(std::move(e));
    return open_ && !unplugged_;
}

// Ends a transfer wherever it stands in the queue. A completed one counts as taken whole, a
// cancelled one keeps the count set by abortPipe, and any other status gives 0. The caller holds
// the mutex and does the notify.
void SimulatedBoard::completeLocked(Slot& slot, TransferStatus status) {
    auto it = std::find(queue_.begin(), queue_.end(), &slot);
    if (it != queue_.end()) {
        queue_.erase(it);
    }
    Event& e = events_[slot.eventIndex];
    e.status = status;
    if (status == TransferStatus::Completed) {
        slot.actual = slot.length;
        // The slot has left the queue by now, so it is not in its own count.
        inFlightAtCompletion_.push_back(static_cast<int>(queue_.size()));
    } else if (status != TransferStatus::Cancelled) {
        slot.actual = 0;
    }
    // The board reads the buffer as the transfer goes out, not when it is
    // queued: a host that rewrites a buffer in flight shows up here.
    if (recordBulk_) {
        e.data.assign(slot.buffer, slot.buffer + slot.actual);
    }
    slot.status = status;
    slot.state = Slot::Done;
}

void SimulatedBoard::clockLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        // Looking only at the front keeps completions in queue order: a held transfer with no due
        // time blocks those behind it.
        if (queue_.empty() || queue_.front()->due == Clock::time_point{}) {
            changed_.wait_for(lock, std::chrono::milliseconds(20));
            continue;
        }
        const Clock::time_point due = queue_.front()->due;
        if (Clock::now() < due) {
            // Sleeps at most 20 ms at a time, so a change made without a notify, such as a paced
            // transfer queued behind others, is still seen soon.
            changed_.wait_until(lock, std::min(due, Clock::now() + std::chrono::milliseconds(20)));
            continue;
        }
        completeLocked(*queue_.front(), queue_.front()->endsWith);
        // The host is woken with the lock free, so it does not wake only to
        // wait for the lock.
        lock.unlock();
        changed_.notify_all();
        lock.lock();
    }
}

}  // namespace morvane
