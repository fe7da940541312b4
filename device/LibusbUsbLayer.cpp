#include "device/LibusbUsbLayer.h"

#include <libusb.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <tuple>

namespace morvane {

namespace {

struct Record;

}  // namespace

// What the layer and its slots share: the slots may outlive the layer, and a
// transfer's completion may come after its slot is gone.
struct LibusbUsbLayer::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Record*> inFlight;  // submitted, callback not yet run
};

namespace {

// One slot's libusb transfer, allocated once and reused for every transfer
// on the slot, and how the last one ended.
struct Record {
    enum class State { Idle, InFlight, Done };

    std::shared_ptr<LibusbUsbLayer::Shared> shared;
    libusb_transfer* transfer = nullptr;
    State state = State::Idle;
    TransferStatus status = TransferStatus::Failed;
    uint32_t actual = 0;
    uint8_t endpoint = 0;
    // The slot went while its transfer was in flight: the completion callback
    // releases the record, as only then has libusb let go of the transfer.
    bool orphaned = false;
};

void releaseRecord(Record* record) {
    if (record->transfer != nullptr) {
        libusb_free_transfer(record->transfer);
    }
    delete record;
}

class LibusbSlot final : public TransferSlot {
  public:
    explicit LibusbSlot(Record* record) : record(record) {}
    ~LibusbSlot() override {
        const std::shared_ptr<LibusbUsbLayer::Shared> shared = record->shared;
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            if (record->state == Record::State::InFlight) {
                record->orphaned = true;
                return;
            }
        }
        releaseRecord(record);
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

void LIBUSB_CALL onTransferDone(libusb_transfer* transfer) {
    Record* record = static_cast<Record*>(transfer->user_data);
    const std::shared_ptr<LibusbUsbLayer::Shared> shared = record->shared;
    bool release = false;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        record->status = statusOf(transfer->status);
        record->actual =
            transfer->actual_length > 0 ? static_cast<uint32_t>(transfer->actual_length) : 0;
        record->state = Record::State::Done;
        auto& flying = shared->inFlight;
        flying.erase(std::remove(flying.begin(), flying.end(), record), flying.end());
        release = record->orphaned;
    }
    shared->changed.notify_all();
    if (release) {
        releaseRecord(record);
    }
}

// A control request in flight. The caller waits on it; if the caller gives
// up before libusb lets go, the callback releases it instead.
struct ControlCall {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    libusb_transfer* transfer = nullptr;
    std::vector<uint8_t> buffer;  // setup packet, then the data stage
};

void LIBUSB_CALL onControlDone(libusb_transfer* transfer) {
    auto* call = static_cast<ControlCall*>(transfer->user_data);
    std::unique_lock<std::mutex> lock(call->mutex);
    call->finished = true;
    if (call->abandoned) {
        lock.unlock();
        libusb_free_transfer(transfer);
        delete call;
        return;
    }
    call->done.notify_all();
}

Record* recordOf(TransferSlot& slot) {
    auto* ours = dynamic_cast<LibusbSlot*>(&slot);
    return ours != nullptr ? ours->record : nullptr;
}

struct FoundBoard {
    libusb_device* device;  // referenced; the caller unrefs it
    AttachedBoard board;
};

// Known boards on the bus in a stable order: bus, then port path.
std::vector<FoundBoard> findBoards(libusb_context* context) {
    std::vector<FoundBoard> found;
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    if (count < 0) {
        return found;
    }
    const std::vector<BoardId> known = knownBoardIds();
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(list[i], &descriptor) != 0) {
            continue;
        }
        const BoardId id{descriptor.idVendor, descriptor.idProduct};
        if (std::find(known.begin(), known.end(), id) == known.end()) {
            continue;
        }
        AttachedBoard board;
        board.id = id;
        board.bus = libusb_get_bus_number(list[i]);
        board.address = libusb_get_device_address(list[i]);
        uint8_t ports[8];
        const int depth = libusb_get_port_numbers(list[i], ports, sizeof ports);
        if (depth > 0) {
            board.ports.assign(ports, ports + depth);
        }
        found.push_back(FoundBoard{libusb_ref_device(list[i]), std::move(board)});
    }
    libusb_free_device_list(list, 1);
    std::sort(found.begin(), found.end(), [](const FoundBoard& a, const FoundBoard& b) {
        return std::tie(a.board.bus, a.board.ports, a.board.address) <
               std::tie(b.board.bus, b.board.ports, b.board.address);
    });
    return found;
}

void unrefAll(std::vector<FoundBoard>& found) {
    for (FoundBoard& f : found) {
        libusb_unref_device(f.device);
    }
    found.clear();
}

}  // namespace

std::vector<AttachedBoard> listAttachedBoards() {
    std::vector<AttachedBoard> boards;
    libusb_context* context = nullptr;
    if (libusb_init(&context) != 0) {
        return boards;
    }
    std::vector<FoundBoard> found = findBoards(context);
    for (const FoundBoard& f : found) {
        boards.push_back(f.board);
    }
    unrefAll(found);
    libusb_exit(context);
    return boards;
}

std::string describeBoard(const AttachedBoard& board) {
    char text[64];
    std::snprintf(text, sizeof text, "%s bus %03u", formatBoardId(board.id).c_str(), board.bus);
    std::string out = text;
    if (!board.ports.empty()) {
        out += " port ";
        for (size_t i = 0; i < board.ports.size(); ++i) {
            out += (i ? "." : "") + std::to_string(board.ports[i]);
        }
    }
    std::snprintf(text, sizeof text, " address %03u", board.address);
    return out + text;
}

LibusbUsbLayer::LibusbUsbLayer() : shared_(std::make_shared<Shared>()) {
    if (libusb_init(&context_) != 0) {
        context_ = nullptr;
    }
}

LibusbUsbLayer::~LibusbUsbLayer() {
    {
        std::unique_lock<std::shared_mutex> lock(deviceMutex_);
        closeLocked();
    }
    if (context_ != nullptr) {
        libusb_exit(context_);
    }
}

void LibusbUsbLayer::open(int deviceNumber) {
    std::unique_lock<std::shared_mutex> lock(deviceMutex_);
    closeLocked();
    if (context_ == nullptr || deviceNumber < 0) {
        return;
    }
    std::vector<FoundBoard> found = findBoards(context_);
    if (static_cast<size_t>(deviceNumber) >= found.size()) {
        unrefAll(found);
        return;
    }
    libusb_device* device = found[static_cast<size_t>(deviceNumber)].device;
    libusb_device_handle* handle = nullptr;
    const int opened = libusb_open(device, &handle);
    if (opened != 0) {
        unrefAll(found);
        return;
    }

    endpoints_.assign(1, 0x00);
    libusb_set_auto_detach_kernel_driver(handle, 1);
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) == 0) {
        const libusb_interface_descriptor* setting = nullptr;
        for (int i = 0; i < config->bNumInterfaces; ++i) {
            const libusb_interface& iface = config->interface[i];
            if (iface.num_altsetting > 0 && iface.altsetting[0].bInterfaceNumber == 0) {
                setting = &iface.altsetting[0];
                break;
            }
        }
        if (setting != nullptr && libusb_claim_interface(handle, 0) == 0) {
            claimed_ = true;
            for (int e = 0; e < setting->bNumEndpoints; ++e) {
                endpoints_.push_back(setting->endpoint[e].bEndpointAddress);
            }
        }
        libusb_free_config_descriptor(config);
    }
    unrefAll(found);
    handle_ = handle;

    stopEvents_.store(false);
    try {
        eventThread_ = std::thread([this] { eventLoop(); });
    } catch (const std::system_error&) {
        // Without an event thread no transfer could complete: not open.
        closeLocked();
    }
}

void LibusbUsbLayer::close() {
    std::unique_lock<std::shared_mutex> lock(deviceMutex_);
    closeLocked();
}

void LibusbUsbLayer::closeLocked() {
    if (handle_ == nullptr) {
        return;
    }
    if (eventThread_.joinable()) {
        std::unique_lock<std::mutex> lock(shared_->mutex);
        for (Record* record : shared_->inFlight) {
            libusb_cancel_transfer(record->transfer);
        }
        shared_->changed.wait_for(lock, std::chrono::milliseconds(kCloseWaitMs),
                                  [&] { return shared_->inFlight.empty(); });
    }
    if (claimed_) {
        libusb_release_interface(handle_, 0);
        claimed_ = false;
    }
    if (eventThread_.joinable()) {
        stopEvents_.store(true);
        libusb_interrupt_event_handler(context_);
        eventThread_.join();
    }
    libusb_close(handle_);
    handle_ = nullptr;
    endpoints_.clear();

    // Transfers that did not come back in time: libusb dropped them with the
    // handle and no thread handles events now. Their libusb memory is left
    // alone (never freed) and each slot gets a fresh transfer.
    std::lock_guard<std::mutex> lock(shared_->mutex);
    for (Record* record : shared_->inFlight) {
        record->transfer = libusb_alloc_transfer(0);
        record->state = Record::State::Done;
        record->status = TransferStatus::Cancelled;
        record->actual = 0;
        if (record->orphaned) {
            releaseRecord(record);
        }
    }
    shared_->inFlight.clear();
    shared_->changed.notify_all();
}

void LibusbUsbLayer::eventLoop() {
    while (!stopEvents_.load()) {
        timeval timeout{0, 100000};
        libusb_handle_events_timeout_completed(context_, &timeout, nullptr);
    }
}

bool LibusbUsbLayer::isOpen() const {
    std::shared_lock<std::shared_mutex> lock(deviceMutex_);
    return handle_ != nullptr;
}

int LibusbUsbLayer::endpointCount() const {
    std::shared_lock<std::shared_mutex> lock(deviceMutex_);
    return static_cast<int>(endpoints_.size());
}

uint8_t LibusbUsbLayer::endpointAddress(int index) const {
    std::shared_lock<std::shared_mutex> lock(deviceMutex_);
    if (index < 0 || index >= static_cast<int>(endpoints_.size())) {
        return 0;
    }
    return endpoints_[static_cast<size_t>(index)];
}

bool LibusbUsbLayer::controlTransfer(const SetupPacket& setup, uint8_t* data, int32_t& length,
                                     unsigned timeoutMs) {
    std::shared_lock<std::shared_mutex> lock(deviceMutex_);
    const int32_t requested = length;
    length = 0;
    if (handle_ == nullptr || requested < 0 || requested > 0xFFFF ||
        (setup.bmRequestType & LIBUSB_ENDPOINT_IN) != 0 || (requested > 0 && data == nullptr)) {
        return false;
    }
    auto* call = new ControlCall;
    call->transfer = libusb_alloc_transfer(0);
    if (call->transfer == nullptr) {
        delete call;
        return false;
    }
    call->buffer.resize(LIBUSB_CONTROL_SETUP_SIZE + static_cast<size_t>(requested));
    libusb_fill_control_setup(call->buffer.data(), setup.bmRequestType, setup.bRequest,
                              setup.wValue, setup.wIndex, static_cast<uint16_t>(requested));
    std::copy(data, data + requested, call->buffer.begin() + LIBUSB_CONTROL_SETUP_SIZE);
    // libusb cancels the request itself when `timeoutMs` has passed.
    libusb_fill_control_transfer(call->transfer, handle_, call->buffer.data(), onControlDone, call,
                                 timeoutMs);
    if (libusb_submit_transfer(call->transfer) != 0) {
        libusb_free_transfer(call->transfer);
        delete call;
        return false;
    }

    std::unique_lock<std::mutex> wait(call->mutex);
    const auto limit = std::chrono::milliseconds(timeoutMs) + std::chrono::seconds(1);
    if (!call->done.wait_for(wait, limit, [&] { return call->finished; })) {
        libusb_cancel_transfer(call->transfer);
        if (!call->done.wait_for(wait, std::chrono::milliseconds(kCloseWaitMs),
                                 [&] { return call->finished; })) {
            // libusb still holds the request: its callback releases it.
            call->abandoned = true;
            return false;
        }
    }
    const bool completed = call->transfer->status == LIBUSB_TRANSFER_COMPLETED;
    const int moved = completed ? call->transfer->actual_length : 0;
    wait.unlock();
    libusb_free_transfer(call->transfer);
    delete call;
    length = moved;
    return completed && moved == requested;
}

bool LibusbUsbLayer::setTransferSize(uint8_t /*endpoint*/, uint32_t bytes) {
    transferSize_.store(bytes);
    return true;
}

std::unique_ptr<TransferSlot> LibusbUsbLayer::createSlot() {
    auto* record = new Record;
    record->shared = shared_;
    record->transfer = libusb_alloc_transfer(0);
    return std::make_unique<LibusbSlot>(record);
}

bool LibusbUsbLayer::beginTransfer(uint8_t endpoint, uint8_t* buffer, uint32_t length,
                                   TransferSlot& slot) {
    Record* record = recordOf(slot);
    if (record == nullptr) {
        return false;
    }
    std::shared_lock<std::shared_mutex> device(deviceMutex_);
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (record->state == Record::State::InFlight) {
        return false;  // a slot carries one transfer at a time
    }
    record->endpoint = endpoint;
    record->actual = 0;
    int result = LIBUSB_ERROR_NO_DEVICE;
    if (handle_ != nullptr) {
        result = LIBUSB_ERROR_OTHER;
        if (record->transfer != nullptr && length <= static_cast<uint32_t>(INT_MAX)) {
            // The callback takes the mutex held here, so it sees the record
            // in flight even when the transfer completes at once.
            libusb_fill_bulk_transfer(record->transfer, handle_, endpoint, buffer,
                                      static_cast<int>(length), onTransferDone, record, 0);
            result = libusb_submit_transfer(record->transfer);
        }
    }
    if (result != 0) {
        record->state = Record::State::Done;
        record->status = submitFailure(result);
        shared_->changed.notify_all();
        return false;
    }
    record->state = Record::State::InFlight;
    shared_->inFlight.push_back(record);
    return true;
}

bool LibusbUsbLayer::waitForTransfer(TransferSlot& slot, unsigned timeoutMs) {
    Record* record = recordOf(slot);
    if (record == nullptr) {
        return false;
    }
    std::unique_lock<std::mutex> lock(shared_->mutex);
    shared_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return record->state != Record::State::InFlight; });
    return record->state == Record::State::Done;
}

TransferStatus LibusbUsbLayer::finishTransfer(TransferSlot& slot, uint32_t& transferred) {
    transferred = 0;
    Record* record = recordOf(slot);
    if (record == nullptr) {
        return TransferStatus::Failed;
    }
    std::lock_guard<std::mutex> lock(shared_->mutex);
    switch (record->state) {
        case Record::State::InFlight:
            return TransferStatus::Pending;
        case Record::State::Idle:
            return TransferStatus::Failed;
        case Record::State::Done:
            break;
    }
    record->state = Record::State::Idle;
    transferred = record->actual;
    return record->status;
}

void LibusbUsbLayer::abortPipe(uint8_t endpoint) {
    std::shared_lock<std::shared_mutex> device(deviceMutex_);
    // Held while cancelling, so no completion can release a record meanwhile.
    std::lock_guard<std::mutex> lock(shared_->mutex);
    for (Record* record : shared_->inFlight) {
        if (record->endpoint == endpoint) {
            libusb_cancel_transfer(record->transfer);
        }
    }
}

bool LibusbUsbLayer::resetPipe(uint8_t endpoint) {
    std::shared_lock<std::shared_mutex> lock(deviceMutex_);
    return handle_ != nullptr && libusb_clear_halt(handle_, endpoint) == 0;
}

}  // namespace morvane
