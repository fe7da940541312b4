#include "device/LibusbUsbLayer.h"

#include <libusb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>

#include "base/AllocationFault.h"
#include "base/StreamTimeouts.h"
#include "device/BoardLocationLibusb.h"
#include "texts/Texts.h"

namespace morvane {

namespace {

struct Record;

}  // namespace

// What the layer and its slots share: the slots may outlive the layer, and a
// transfer's completion may come after its slot is gone.
struct LibusbUsbLayer::Shared {
    std::mutex mutex;
    std::vector<Record*> records;  // every record not yet released
};

// The control requests' transfer and the buffer it sends from: the setup
// packet with the data stage behind it. Made by open, so that a request, the
// stop at a stream's end among them, needs no memory of ours.
//
// libusb's Linux backend still allocates a URB on every submit: see
// LibusbUsbLayer::reserve_ for when there is no memory for it.
struct LibusbUsbLayer::Control {
    Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    ~Control() {
        if (transfer != nullptr) {
            libusb_free_transfer(transfer);
        }
    }

    libusb_transfer* transfer = nullptr;
    // Set by onControlDone, libusb's way: the completion runs inside event
    // handling, and libusb reads the flag under its event locks (see
    // controlTransfer).
    int completed = 1;
    uint8_t buffer[LIBUSB_CONTROL_SETUP_SIZE + kControlDataBytes] = {};
};

namespace {

// A record's completion flag, the one libusb's event handling watches: zero
// while the transfer is libusb's.
constexpr int kInFlight = 0;
constexpr int kDone = 1;
constexpr int kOrphaned = -1;  // still in flight, and the slot has gone

// One slot's libusb transfer, allocated once and reused for every transfer
// on the slot, and how the last one ended.
struct Record {
    std::shared_ptr<LibusbUsbLayer::Shared> shared;
    libusb_transfer* transfer = nullptr;
    // Written by the completion (on whichever thread handles events), read by
    // the slot's thread once `flag` says done.
    std::atomic<int> flag{kDone};
    TransferStatus status = TransferStatus::Failed;
    uint32_t actual = 0;
    std::atomic<uint8_t> endpoint{0};
    // When the transfer was submitted, counted over the layer's bulk
    // transfers (under the layer's device lock).
    uint64_t submitted = 0;
    // Slot's thread only: a transfer was begun and not yet finished.
    bool begun = false;
    // The plain int libusb's event handling watches for our waits, as its own
    // synchronous calls do: 0 from the submit on, set by the completion while
    // libusb holds its event lock, and read only by libusb. Our code reads
    // `flag`.
    int completed = 1;
};

bool inFlight(const Record* record) {
    return record->flag.load() != kDone;
}

void releaseRecord(Record* record) {
    {
        std::lock_guard<std::mutex> lock(record->shared->mutex);
        auto& all = record->shared->records;
        all.erase(std::remove(all.begin(), all.end(), record), all.end());
    }
    if (record->transfer != nullptr) {
        libusb_free_transfer(record->transfer);
    }
    delete record;
}

class LibusbSlot final : public TransferSlot {
  public:
    explicit LibusbSlot(Record* record) : record(record) {}
    ~LibusbSlot() override {
        // In flight: libusb still holds the transfer, so its completion
        // releases the record.
        if (record->flag.exchange(kOrphaned) != kInFlight) {
            releaseRecord(record);
        }
    }
    LibusbSlot(const LibusbSlot&) = delete;
    LibusbSlot& operator=(const LibusbSlot&) = delete;

    Record* record;
};

TransferStatus statusOf(libusb_transfer_status status) {
    switch (status) {
        case LIBUSB_TRANSFER_COMPLETED:
            return TransferStatus::Completed;
        case LIBUSB_TRANSFER_CANCELLED:
            return TransferStatus::Cancelled;
        case LIBUSB_TRANSFER_TIMED_OUT:
            return TransferStatus::TimedOut;
        case LIBUSB_TRANSFER_STALL:
            return TransferStatus::Stalled;
        case LIBUSB_TRANSFER_NO_DEVICE:
            return TransferStatus::NoDevice;
        case LIBUSB_TRANSFER_ERROR:
        case LIBUSB_TRANSFER_OVERFLOW:
            break;
    }
    return TransferStatus::Failed;
}

TransferStatus submitFailure(int error) {
    switch (error) {
        case LIBUSB_ERROR_NO_DEVICE:
            return TransferStatus::NoDevice;
        case LIBUSB_ERROR_PIPE:
            return TransferStatus::Stalled;
        default:
            return TransferStatus::Failed;
    }
}

OpenStatus openFailureOf(int error) {
    switch (error) {
        case LIBUSB_ERROR_ACCESS:
            return {OpenFailure::AccessDenied, libusb_error_name(error)};
        case LIBUSB_ERROR_NOT_SUPPORTED:
            return {OpenFailure::NoDriver, libusb_error_name(error)};
        case LIBUSB_ERROR_NO_MEM:
            return {OpenFailure::NoMemory, libusb_error_name(error)};
        case LIBUSB_ERROR_NO_DEVICE:
        case LIBUSB_ERROR_NOT_FOUND:
            // Gone between the listing and the open.
            return {OpenFailure::Absent, ""};
        default:
            return {OpenFailure::Other, libusb_error_name(error)};
    }
}

void LIBUSB_CALL onTransferDone(libusb_transfer* transfer) {
    Record* record = static_cast<Record*>(transfer->user_data);
    record->status = statusOf(transfer->status);
    // A cancelled transfer keeps the count of what went out before the cancel.
    record->actual =
        transfer->actual_length > 0 ? static_cast<uint32_t>(transfer->actual_length) : 0;
    record->completed = 1;
    if (record->flag.exchange(kDone) == kOrphaned) {
        releaseRecord(record);
    }
}

void LIBUSB_CALL onControlDone(libusb_transfer* transfer) {
    *static_cast<int*>(transfer->user_data) = 1;
}

// libusb's submit, and the allocation it makes in its backend.
int submitControl(libusb_transfer* transfer) {
    if (allocationFails("control request")) {
        return LIBUSB_ERROR_NO_MEM;
    }
    return libusb_submit_transfer(transfer);
}

// Throws std::bad_alloc when there is no memory for it.
std::unique_ptr<LibusbUsbLayer::Control> makeControl() {
    if (allocationFails("control transfer")) {
        throw std::bad_alloc();
    }
    auto control = std::make_unique<LibusbUsbLayer::Control>();
    control->transfer = libusb_alloc_transfer(0);
    if (control->transfer == nullptr) {
        throw std::bad_alloc();
    }
    return control;
}

Record* recordOf(TransferSlot& slot) {
    auto* ours = dynamic_cast<LibusbSlot*>(&slot);
    return ours != nullptr ? ours->record : nullptr;
}

timeval timevalOf(std::chrono::steady_clock::duration d) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
    timeval tv{};
    tv.tv_sec = static_cast<decltype(tv.tv_sec)>(us / 1000000);
    tv.tv_usec = static_cast<decltype(tv.tv_usec)>(us % 1000000);
    return tv;
}

struct InterfaceClaim {
    bool claimed = false;
    int error = 0;  // libusb_claim_interface's, when it was tried
};

// Claims interface 0 of the device's active configuration (libusb detaching a
// kernel driver bound to it, when told to) and adds the endpoints of its first
// alternate setting to `endpoints`. A device without a usable configuration
// or without interface 0 is left unclaimed, with no error. Throws
// std::bad_alloc with nothing claimed.
InterfaceClaim claimInterfaceZero(libusb_device* device, libusb_device_handle* handle,
                                  std::vector<uint8_t>& endpoints) {
    InterfaceClaim claim;
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) != 0) {
        return claim;
    }
    const libusb_interface_descriptor* setting = nullptr;
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface& iface = config->interface[i];
        if (iface.num_altsetting > 0 && iface.altsetting[0].bInterfaceNumber == 0) {
            setting = &iface.altsetting[0];
            break;
        }
    }
    if (setting != nullptr) {
        claim.error = libusb_claim_interface(handle, 0);
        claim.claimed = claim.error == 0;
        try {
            for (int e = 0; claim.claimed && e < setting->bNumEndpoints; ++e) {
                endpoints.push_back(setting->endpoint[e].bEndpointAddress);
            }
        } catch (const std::bad_alloc&) {
            libusb_release_interface(handle, 0);
            libusb_free_config_descriptor(config);
            throw;
        }
    }
    libusb_free_config_descriptor(config);
    return claim;
}

// Whether open() would get the board: opened and its interface claimed for a
// moment. A kernel driver bound to the interface is not this program's
// business here; open() detaches it.
OpenStatus probeAccess(libusb_device* device) {
    libusb_device_handle* handle = nullptr;
    const int opened = libusb_open(device, &handle);
    if (opened != 0) {
        return openFailureOf(opened);
    }
    OpenStatus status;
    if (libusb_kernel_driver_active(handle, 0) != 1) {
        const int claimed = libusb_claim_interface(handle, 0);
        if (claimed == LIBUSB_ERROR_BUSY) {
            status = {OpenFailure::InUse, ""};
        } else if (claimed == 0) {
            libusb_release_interface(handle, 0);
        }
    }
    libusb_close(handle);
    return status;
}

}  // namespace

std::vector<AttachedBoard> listAttachedBoards() {
    std::vector<AttachedBoard> boards;
    libusb_context* context = nullptr;
    if (libusb_init(&context) != 0) {
        return boards;
    }
    try {
        std::vector<FoundBoard> found = findBoards(context);
        boards.reserve(found.size());
        for (FoundBoard& f : found) {
            boards.push_back(AttachedBoard{std::move(f.location), probeAccess(f.device.get())});
        }
    } catch (const std::bad_alloc&) {
        boards.clear();
    }
    libusb_exit(context);
    return boards;
}

std::string describeBoard(const AttachedBoard& board) {
    return boardListText(formatBoardId(board.id), board.bus, portPathText(board.ports),
                         board.address, linkSpeedText(board.speed));
}

// The libusb context is made at the first open, where a failure to make it
// can be told to the user.
LibusbUsbLayer::LibusbUsbLayer() : shared_(std::make_shared<Shared>()) {}

LibusbUsbLayer::~LibusbUsbLayer() {
    {
        std::lock_guard<std::mutex> lock(deviceMutex_);
        closeLocked();
    }
    wakeContext_.store(nullptr);
    if (context_ != nullptr) {
        libusb_exit(context_);
    }
}

void LibusbUsbLayer::open(int deviceNumber) {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    closeLocked();
    try {
        openLocked(deviceNumber);
    } catch (const std::bad_alloc&) {
        closeLocked();
        status_ = {OpenFailure::NoMemory, ""};
    }
}

void LibusbUsbLayer::openLocked(int deviceNumber) {
    // libusb's context holds its event machinery. Without one no board can be
    // found: say what failed rather than call the board absent, and try again
    // at the next open.
    if (context_ == nullptr) {
        if (allocationFails("libusb context")) {
            initError_ = LIBUSB_ERROR_NO_MEM;
        } else if ((initError_ = libusb_init(&context_)) != 0) {
            context_ = nullptr;
        }
        wakeContext_.store(context_);
    }
    if (context_ == nullptr) {
        status_ = {OpenFailure::UsbStack, libusb_error_name(initError_)};
        return;
    }
    status_ = {OpenFailure::Absent, ""};
    if (deviceNumber < 0) {
        return;
    }
    // First: a board that is open can be sent every request, its stop too.
    std::unique_ptr<Control> control = makeControl();
    if (!reserve_) {
        // Never touched: address space, no memory.
        reserve_.reset(new uint8_t[kReserveBytes]);
    }
    if (allocationFails("board list")) {
        throw std::bad_alloc();
    }
    std::vector<FoundBoard> found = findBoards(context_);
    if (static_cast<size_t>(deviceNumber) >= found.size()) {
        return;
    }
    libusb_device* device = found[static_cast<size_t>(deviceNumber)].device.get();
    const LinkSpeed speed = found[static_cast<size_t>(deviceNumber)].location.speed;
    BoardLocation location = found[static_cast<size_t>(deviceNumber)].location;
    libusb_device_handle* handle = nullptr;
    const int opened = libusb_open(device, &handle);
    if (opened != 0) {
        status_ = openFailureOf(opened);
        return;
    }

    std::vector<uint8_t> endpoints;
    InterfaceClaim claim;
    try {
        if (allocationFails("endpoint list")) {
            throw std::bad_alloc();
        }
        endpoints.assign(1, 0x00);
        libusb_set_auto_detach_kernel_driver(handle, 1);
        claim = claimInterfaceZero(device, handle, endpoints);
    } catch (const std::bad_alloc&) {
        libusb_close(handle);
        throw;
    }
    // The open handle holds the device from here on.
    found.clear();
    if (claim.error == LIBUSB_ERROR_BUSY) {
        libusb_close(handle);
        status_ = {OpenFailure::InUse, ""};
        return;
    }
    handle_ = handle;
    claimed_ = claim.claimed;
    endpoints_ = std::move(endpoints);
    speed_ = speed;
    location_ = std::move(location);
    control_ = std::move(control);
    status_ = {};
}

void LibusbUsbLayer::close() {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    closeLocked();
}

void LibusbUsbLayer::closeLocked() {
    if (handle_ == nullptr) {
        return;
    }
    auto anyInFlight = [this] {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        return std::any_of(shared_->records.begin(), shared_->records.end(),
                           [](Record* r) { return inFlight(r); });
    };
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        for (Record* record : shared_->records) {
            if (inFlight(record)) {
                libusb_cancel_transfer(record->transfer);
            }
        }
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kLayerCloseWaitMs);
    while (anyInFlight() && Clock::now() < deadline) {
        timeval tv = timevalOf(
            std::min<Clock::duration>(deadline - Clock::now(), std::chrono::milliseconds(100)));
        libusb_handle_events_timeout_completed(context_, &tv, nullptr);
    }
    if (claimed_) {
        libusb_release_interface(handle_, 0);
        claimed_ = false;
    }
    libusb_close(handle_);
    handle_ = nullptr;
    endpoints_.clear();
    speed_ = LinkSpeed::Unknown;
    location_ = BoardLocation{};
    control_.reset();  // no request is under way: it would hold the device lock

    // Transfers that did not come back in time: libusb dropped them with the
    // handle and will never complete them. Their libusb memory is left alone
    // (never freed) and each slot gets a fresh transfer.
    std::vector<Record*> orphans;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        for (Record* record : shared_->records) {
            if (!inFlight(record)) {
                continue;
            }
            record->transfer = libusb_alloc_transfer(0);
            record->status = TransferStatus::Cancelled;
            record->actual = 0;
            record->completed = 1;
            if (record->flag.exchange(kDone) == kOrphaned) {
                orphans.push_back(record);
            }
        }
    }
    for (Record* record : orphans) {
        releaseRecord(record);
    }
}

bool LibusbUsbLayer::isOpen() const {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    return handle_ != nullptr;
}

OpenStatus LibusbUsbLayer::openStatus() const {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    return status_;
}

LinkSpeed LibusbUsbLayer::linkSpeed() const {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    return speed_;
}

BoardLocation LibusbUsbLayer::location() const {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    return location_;
}

int LibusbUsbLayer::endpointCount() const {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    return static_cast<int>(endpoints_.size());
}

uint8_t LibusbUsbLayer::endpointAddress(int index) const {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    if (index < 0 || index >= static_cast<int>(endpoints_.size())) {
        return 0;
    }
    return endpoints_[static_cast<size_t>(index)];
}

bool LibusbUsbLayer::controlTransfer(const SetupPacket& setup, uint8_t* data, int32_t& length,
                                     unsigned timeoutMs) {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    const int32_t requested = length;
    length = 0;
    if (handle_ == nullptr || requested < 0 || requested > kControlDataBytes ||
        (setup.bmRequestType & LIBUSB_ENDPOINT_IN) != 0 || (requested > 0 && data == nullptr)) {
        return false;
    }
    Control& c = *control_;
    libusb_fill_control_setup(c.buffer, setup.bmRequestType, setup.bRequest, setup.wValue,
                              setup.wIndex, static_cast<uint16_t>(requested));
    if (requested > 0) {
        std::memcpy(c.buffer + LIBUSB_CONTROL_SETUP_SIZE, data, static_cast<size_t>(requested));
    }
    libusb_fill_control_transfer(c.transfer, handle_, c.buffer, onControlDone, &c.completed,
                                 timeoutMs);
    c.completed = 0;
    int submitted = submitControl(c.transfer);
    if (submitted == LIBUSB_ERROR_NO_MEM && reserve_) {
        // Nothing went out: with the memory put aside given back, once more.
        reserve_.reset();
        submitted = submitControl(c.transfer);
    }
    if (submitted != 0) {
        c.completed = 1;
        return false;
    }
    // As libusb's synchronous call does: events are handled (or waited for
    // while another thread handles them) until the request is done. libusb
    // reads `completed` under its event lock or its event-waiters lock, and
    // onControlDone sets it inside event handling, before that thread lets
    // either lock go; here every wait holds the device lock besides, so the
    // completion runs on this thread. libusb cancels the request once
    // `timeoutMs` has passed; the slices only bound each wait.
    while (c.completed == 0) {
        timeval slice = timevalOf(std::chrono::milliseconds(100));
        const int handled = libusb_handle_events_timeout_completed(context_, &slice, &c.completed);
        if (handled < 0 && handled != LIBUSB_ERROR_INTERRUPTED) {
            libusb_cancel_transfer(c.transfer);
        }
    }
    if (c.transfer->status != LIBUSB_TRANSFER_COMPLETED) {
        return false;
    }
    length = c.transfer->actual_length;
    return length == requested;
}

bool LibusbUsbLayer::setTransferSize(uint8_t /*endpoint*/, uint32_t /*bytes*/) {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    return handle_ != nullptr;
}

std::unique_ptr<TransferSlot> LibusbUsbLayer::createSlot() {
    if (allocationFails("slot record")) {
        return nullptr;
    }
    auto* record = new (std::nothrow) Record;
    if (record == nullptr) {
        return nullptr;
    }
    record->shared = shared_;
    record->transfer = allocationFails("libusb transfer") ? nullptr : libusb_alloc_transfer(0);
    if (record->transfer == nullptr) {
        delete record;
        return nullptr;
    }
    try {
        if (allocationFails("slot")) {
            throw std::bad_alloc();
        }
        {
            std::lock_guard<std::mutex> lock(shared_->mutex);
            shared_->records.push_back(record);
        }
        return std::make_unique<LibusbSlot>(record);
    } catch (const std::bad_alloc&) {
        releaseRecord(record);
        return nullptr;
    }
}

bool LibusbUsbLayer::beginTransfer(uint8_t endpoint, uint8_t* buffer, uint32_t length,
                                   TransferSlot& slot) {
    Record* record = recordOf(slot);
    if (record == nullptr) {
        return false;
    }
    if (record->begun && record->flag.load() == kInFlight) {
        return false;  // a slot carries one transfer at a time
    }
    std::lock_guard<std::mutex> device(deviceMutex_);
    record->endpoint.store(endpoint);
    record->actual = 0;
    record->begun = true;
    record->submitted = ++submissions_;
    int result = LIBUSB_ERROR_NO_DEVICE;
    if (handle_ != nullptr) {
        result = LIBUSB_ERROR_OTHER;
        // No transfer: a close that gave up on one found no memory for its
        // replacement.
        if (record->transfer != nullptr && length <= static_cast<uint32_t>(INT_MAX)) {
            libusb_fill_bulk_transfer(record->transfer, handle_, endpoint, buffer,
                                      static_cast<int>(length), onTransferDone, record, 0);
            record->completed = 0;
            record->flag.store(kInFlight);
            result = libusb_submit_transfer(record->transfer);
        }
    }
    if (result != 0) {
        record->status = submitFailure(result);
        record->completed = 1;
        record->flag.store(kDone);
        return false;
    }
    return true;
}

bool LibusbUsbLayer::waitForTransfer(TransferSlot& slot, unsigned timeoutMs) {
    return waitFor(slot, timeoutMs, false);
}

bool LibusbUsbLayer::waitForTransferOrWake(TransferSlot& slot, unsigned timeoutMs) {
    return waitFor(slot, timeoutMs, true);
}

void LibusbUsbLayer::wake() {
    wakeAsked_.store(true);
    // Ends the event handling under way, or makes the next one return.
    if (libusb_context* context = wakeContext_.load()) {
        libusb_interrupt_event_handler(context);
    }
}

bool LibusbUsbLayer::waitFor(TransferSlot& slot, unsigned timeoutMs, bool wakeable) {
    Record* record = recordOf(slot);
    if (record == nullptr || !record->begun) {
        return false;
    }
    if (record->flag.load() != kInFlight) {
        return true;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::lock_guard<std::mutex> device(deviceMutex_);
    // The wait has timed out only once events were handled from the deadline
    // on. So a time-out of 0 asks the stack whether the transfer has completed
    // without waiting for it; and a wait whose deadline passed while the
    // process was stopped (SIGSTOP, a suspend) handles what completed
    // meanwhile before it says the transfer did not.
    bool handledSinceDeadline = false;
    while (record->flag.load() == kInFlight) {
        const Clock::time_point now = Clock::now();
        if (handledSinceDeadline || context_ == nullptr ||
            (wakeable && wakeAsked_.exchange(false))) {
            return false;
        }
        // Handles whatever events come (this transfer's or another's), or
        // waits while another thread handles them, until the flag is set.
        timeval tv = timevalOf(std::max(deadline - now, Clock::duration::zero()));
        handledSinceDeadline = now >= deadline;
        libusb_handle_events_timeout_completed(context_, &tv, &record->completed);
    }
    return true;
}

TransferStatus LibusbUsbLayer::finishTransfer(TransferSlot& slot, uint32_t& transferred) {
    transferred = 0;
    Record* record = recordOf(slot);
    if (record == nullptr || !record->begun) {
        return TransferStatus::Failed;
    }
    if (record->flag.load() == kInFlight) {
        return TransferStatus::Pending;
    }
    record->begun = false;
    transferred = record->actual;
    return record->status;
}

void LibusbUsbLayer::abortPipe(uint8_t endpoint) {
    std::lock_guard<std::mutex> device(deviceMutex_);
    // Held while cancelling, so no completion can release a record meanwhile.
    std::lock_guard<std::mutex> lock(shared_->mutex);
    // Newest first. The board takes the transfers in order and goes on with
    // the next while the one it takes is cancelled; so once a transfer is
    // cancelled no later one is left to it, and what it took of them all is
    // a beginning of what was queued.
    uint64_t before = UINT64_MAX;
    for (;;) {
        Record* newest = nullptr;
        for (Record* record : shared_->records) {
            if (inFlight(record) && record->endpoint.load() == endpoint &&
                record->submitted < before &&
                (newest == nullptr || record->submitted > newest->submitted)) {
                newest = record;
            }
        }
        if (newest == nullptr) {
            break;
        }
        libusb_cancel_transfer(newest->transfer);
        before = newest->submitted;
    }
}

bool LibusbUsbLayer::resetPipe(uint8_t endpoint) {
    std::lock_guard<std::mutex> lock(deviceMutex_);
    return handle_ != nullptr && libusb_clear_halt(handle_, endpoint) == 0;
}

size_t LibusbUsbLayer::liveTransferRecords() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->records.size();
}

}  // namespace morvane
