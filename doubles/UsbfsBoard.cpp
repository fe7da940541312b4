/*
 * Plays a USB board to a host that talks to Linux usbfs, by answering its ioctls through umockdev.
 * A submitted URB becomes an Urb in pending_; completeLocked moves it to ready_ or gives it
 * straight to a reap that is being held, and deliver writes the result back and frees it.
 * Completion comes from the submission itself, a discard, an unplug, or audio time kept by a clock
 * thread. One mutex guards the queues, the log and the counters; methods ending in Locked expect
 * it to be held, and changed_ is notified after changes that the clock thread or a waiting test
 * looks for.
 */
#include "doubles/UsbfsBoard.h"

// The request macros need these two first to compile as case labels.
#include <linux/ioctl.h>
#include <sys/ioctl.h>

#include <linux/capability.h>
#include <linux/usbdevice_fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <umockdev.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "fixtures/LittleEndian.h"

namespace morvane::test {

namespace {

// Bulk OUT goes in 512-byte packets at high speed.
constexpr size_t kPacketBytes = 512;

// What GET_CAPABILITIES answers. A host library reads these flags to decide how it may split and
// flag its bulk URBs.
constexpr uint32_t kCapabilities = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION |
                                   USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                                   USBDEVFS_CAP_BULK_SCATTER_GATHER;

uint16_t get16(const uint8_t* p) {
    // USB sends the low byte first: the bytes 34 12 give 0x1234.
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Ends the process, so code after a call to it does not run.
void fail(const char* what) {
    std::fprintf(stderr, "usbfs board: %s\n", what);
    std::abort();
}

// The client memory at `offset` of `parent`, `len` bytes, copied here. The
// caller owns the returned reference.
UMockdevIoctlData* resolve(UMockdevIoctlData* parent, size_t offset, size_t len) {
    // The GError is freed here, so callers only have to check for nullptr.
    GError* error = nullptr;
    UMockdevIoctlData* data = umockdev_ioctl_data_resolve(parent, offset, len, &error);
    if (error != nullptr) {
        g_error_free(error);
        return nullptr;
    }
    return data;
}

uint32_t resolveUint(UMockdevIoctlData* arg) {
    // Kept when the memory cannot be read. The claim and release requests then refuse it, since it
    // is not interface 0.
    uint32_t value = UINT32_MAX;
    if (UMockdevIoctlData* data = resolve(arg, 0, sizeof(uint32_t))) {
        std::memcpy(&value, data->data, sizeof value);
        g_object_unref(data);
    }
    return value;
}

}  // namespace

namespace {

UsbfsBoard::Event eventOf(UsbfsBoard::Event::Kind kind) {
    UsbfsBoard::Event e;
    e.kind = kind;
    e.at = UsbfsBoard::Clock::now();
    return e;
}

}  // namespace

// A URB the host submitted, until it is reaped.
struct UsbfsBoard::Urb {
    // An Urb sits in pending_ until it completes and in ready_ until it is reaped. deliver frees
    // it, or the destructor does if the host did not reap it.
    UMockdevIoctlClient* client = nullptr;  // the open file it came through
    UMockdevIoctlData* data = nullptr;      // our copy of the struct, referenced
    // Address of the struct in the host's memory; DISCARDURB names the URB by it.
    unsigned long clientAddress = 0;
    bool bulk = false;
    size_t bulkIndex = 0;
    // 0 or a negative errno, the form usbdevfs_urb uses.
    int status = 0;
    int actual = 0;
    int length = 0;
    bool timed = false;  // Paced: completes at `due`
    // Earlier than playedAt by the time the board's own buffer lasts, because the last byte is
    // taken before it is played.
    Clock::time_point due{};
    Clock::time_point playedAt{};  // Paced: when its last frame has been played
};

// Out of line: GCC 12 misreads the inlined default of Config::endpoints.
UsbfsBoard::UsbfsBoard() : UsbfsBoard(Config()) {}

UsbfsBoard::UsbfsBoard(Config config) : config_(std::move(config)) {
    testbed_ = umockdev_testbed_new();
    if (testbed_ == nullptr) {
        fail("no umockdev test bed");
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Everything above is published to the handler thread by this lock.
    }
    if (config_.present) {
        plugIn();
    }
    // Started last, after the device is set up.
    clock_ = std::thread([this] { clockLoop(); });
}

void UsbfsBoard::plugIn() {
    // Makes a second call harmless: the handler is attached and the device added once.
    if (handler_ != nullptr) {
        return;
    }
    handler_ = umockdev_ioctl_base_new();
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(handleIoctlThunk), this);
    GError* error = nullptr;
    // The node gets its handler before the device is announced, so a host that reacts to the "add"
    // event finds its ioctls answered.
    if (!umockdev_testbed_attach_ioctl(testbed_, kDeviceNode, handler_, &error)) {
        fail(error != nullptr ? error->message : "cannot attach the ioctl handler");
    }
    // Adding the device also sends its "add" uevent.
    if (!umockdev_testbed_add_from_string(testbed_, deviceRecord().c_str(), &error)) {
        fail(error != nullptr ? error->message : "cannot add the board");
    }
}

size_t UsbfsBoard::ioctls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ioctls_;
}

// The order matters. Held reaps are answered while the test bed still runs, the clock thread is
// joined before the queues are freed, and the signal is disconnected because it carries a pointer
// to this object.
UsbfsBoard::~UsbfsBoard() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        // ENODEV goes to held reaps whatever time they have left, so no client stays blocked on
        // the board.
        releaseHeldReapsLocked(Clock::now(), ENODEV, true);
    }
    changed_.notify_all();
    clock_.join();
    if (handler_ != nullptr) {
        umockdev_testbed_detach_ioctl(testbed_, kDeviceNode, nullptr);
    }
    g_object_unref(testbed_);
    if (handler_ != nullptr) {
        g_signal_handlers_disconnect_by_data(handler_, this);
        g_object_unref(handler_);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // URBs that were not reaped still own a reference to their copy of the client's struct.
    for (std::deque<Urb*>* queue : {&pending_, &ready_}) {
        for (Urb* urb : *queue) {
            g_object_unref(urb->data);
            delete urb;
        }
        queue->clear();
    }
}

std::vector<uint8_t> UsbfsBoard::descriptors() const {
    // Device descriptor: USB 2.0, class per interface, 64-byte endpoint 0,
    // no strings, one configuration.
    std::vector<uint8_t> d = {18, 1, 0x00, 0x02, 0, 0, 0, 64};
    put16(d, config_.vendor);
    put16(d, config_.product);
    put16(d, 0x0000);
    d.insert(d.end(), {0, 0, 0, 1});

    // Configuration 1, bus-powered, 100 mA; one vendor-specific interface
    // with bulk endpoints of 512 bytes (high speed).
    const size_t configStart = d.size();
    const uint8_t interfaces = config_.withInterface ? 1 : 0;
    // The two zeros after the type are the total length, filled in below once it is known. The
    // final 50 counts units of 2 mA.
    d.insert(d.end(), {9, 2, 0, 0, interfaces, 1, 0, 0x80, 50});
    if (config_.withInterface) {
        d.insert(d.end(),
                 {9, 4, 0, 0, static_cast<uint8_t>(config_.endpoints.size()), 0xFF, 0, 0, 0});
        for (uint8_t address : config_.endpoints) {
            // 0x02 marks a bulk endpoint, and 0x00, 0x02 is 512 with the low byte first.
            d.insert(d.end(), {7, 5, address, 0x02, 0x00, 0x02, 0});
        }
    }
    // Covers the configuration and all that follows it, not the device descriptor. Two endpoints
    // give 9 + 9 + 2 * 7 = 32, stored as 0x20, 0x00.
    const uint16_t total = static_cast<uint16_t>(d.size() - configStart);
    d[configStart + 2] = static_cast<uint8_t>(total);
    d[configStart + 3] = static_cast<uint8_t>(total >> 8);
    return d;
}

// Builds the device in umockdev's text format: P is the path, N the node, E a uevent property, A a
// text attribute and H an attribute given in hex.
std::string UsbfsBoard::deviceRecord() const {
    std::string hex;
    char byte[3];
    for (uint8_t b : descriptors()) {
        std::snprintf(byte, sizeof byte, "%02X", b);
        hex += byte;
    }
    char ids[32];
    // Without leading zeros, as the kernel writes PRODUCT: 0x0123 and 0x4567 give "123/4567/0".
    std::snprintf(ids, sizeof ids, "%x/%x/0", config_.vendor, config_.product);
    // The P line takes the path without its leading "/sys", hence the four characters skipped.
    return std::string("P: ") + (kSysfsPath + 4) +
           "\n"
           "N: bus/usb/001/002\n"
           "E: SUBSYSTEM=usb\n"
           "E: DEVTYPE=usb_device\n"
           "E: DEVNAME=/dev/bus/usb/001/002\n"
           "E: BUSNUM=001\n"
           "E: DEVNUM=002\n"
           "E: PRODUCT=" +
           ids +
           "\n"
           "A: busnum=1\n"
           "A: devnum=2\n"
           "A: speed=" +
           config_.speed +
           "\n"
           "A: bConfigurationValue=1\n"
           "H: descriptors=" +
           hex + "\n";
}

// A static function, because GLib calls plain C callbacks; `self` is the pointer given to
// g_signal_connect. TRUE tells umockdev that the request is dealt with.
int UsbfsBoard::handleIoctlThunk(_UMockdevIoctlBase* /*handler*/, _UMockdevIoctlClient* client,
                                 void* self) {
    return static_cast<UsbfsBoard*>(self)->handleIoctl(client) ? TRUE : FALSE;
}

// Returns true on each path, because the board answers the requests it does not know as well. A
// request gets one answer, here or, for a held reap, later.
bool UsbfsBoard::handleIoctl(UMockdevIoctlClient* client) {
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    const bool reap = request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++ioctls_;
        if (!reap) {
            // Any other request ends a run of empty reaps, so the client's next empty reap is
            // answered at once again.
            forgetIdleLocked(client);
        }
    }

    // Comes before the check for a missing board, so the host can still collect the URBs that an
    // unplug ended.
    if (reap) {
        reapUrb(client, arg);
        return true;
    }
    bool gone;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        gone = gone_;
    }
    if (gone) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return true;
    }

    switch (request) {
        case USBDEVFS_GET_CAPABILITIES: {
            UMockdevIoctlData* data = resolve(arg, 0, sizeof(uint32_t));
            if (data == nullptr) {
                umockdev_ioctl_client_complete(client, -1, EFAULT);
                return true;
            }
            // Written into umockdev's copy, which goes back to the client with the reply.
            std::memcpy(data->data, &kCapabilities, sizeof kCapabilities);
            g_object_unref(data);
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        }
        case USBDEVFS_CLAIMINTERFACE:
        case USBDEVFS_DISCONNECT_CLAIM:
        case USBDEVFS_RELEASEINTERFACE: {
            // The disconnect-and-claim record starts with the interface number.
            const uint32_t iface = resolveUint(arg);
            // The board has one interface at most, number 0. An argument that could not be read
            // arrives as UINT32_MAX and is refused here too.
            if (iface != 0 || !config_.withInterface) {
                umockdev_ioctl_client_complete(client, -1, EINVAL);
                return true;
            }
            const bool claim = request != USBDEVFS_RELEASEINTERFACE;
            // The configured error applies to claims; a release still succeeds.
            if (claim && config_.claimErrno != 0) {
                umockdev_ioctl_client_complete(client, -1, config_.claimErrno);
                return true;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            claimed_ = claim;
            events_.push_back(eventOf(claim ? Event::Claim : Event::Release));
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        }
        case USBDEVFS_GETDRIVER:
        case USBDEVFS_IOCTL:
            // No kernel driver is bound to the interface.
            umockdev_ioctl_client_complete(client, -1, ENODATA);
            return true;
        case USBDEVFS_CLEAR_HALT: {
            const uint32_t endpoint = resolveUint(arg);
            std::lock_guard<std::mutex> lock(mutex_);
            Event e = eventOf(Event::ClearHalt);
            e.endpoint = static_cast<uint8_t>(endpoint);
            e.at = Clock::now();
            events_.push_back(std::move(e));
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        }
        case USBDEVFS_SUBMITURB:
            submitUrb(client, arg);
            return true;
        case USBDEVFS_DISCARDURB:
            discardUrb(client, arg);
            return true;
        default:
            // ENOTTY is the usual Linux answer to an ioctl that a device does not know.
            umockdev_ioctl_client_complete(client, -1, ENOTTY);
            return true;
    }
}

// Damages one byte of one chosen bulk URB in the client's own buffer. submitUrb calls it before it
// copies the bytes, so the log holds the changed data too.
void UsbfsBoard::flipBitOf(const void* submitted, UMockdevIoctlData* buffer) {
    const auto* urb = static_cast<const usbdevfs_urb*>(submitted);
    if (urb->type != USBDEVFS_URB_TYPE_BULK || config_.flipByte >= size_t(buffer->data_len)) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The URB is not in the log yet, so the size is the index it will get: flipUrb 0 means the
    // first bulk URB.
    if (bulk_.size() != config_.flipUrb) {
        return;
    }
    // Written back into the client's memory when the submission returns.
    uint8_t flipped = buffer->data[config_.flipByte] ^ config_.flipMask;
    umockdev_ioctl_data_update(buffer, config_.flipByte, &flipped, 1);
}

void UsbfsBoard::submitUrb(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    UMockdevIoctlData* data = resolve(arg, 0, sizeof(usbdevfs_urb));
    if (data == nullptr) {
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    auto* urb = reinterpret_cast<usbdevfs_urb*>(data->data);
    std::vector<uint8_t> bytes;
    // An empty URB has no buffer to resolve and goes on with no bytes.
    if (urb->buffer_length > 0) {
        UMockdevIoctlData* buffer =
            resolve(data, offsetof(usbdevfs_urb, buffer), static_cast<size_t>(urb->buffer_length));
        if (buffer == nullptr) {
            g_object_unref(data);
            umockdev_ioctl_client_complete(client, -1, EFAULT);
            return;
        }
        flipBitOf(urb, buffer);
        bytes.assign(buffer->data, buffer->data + buffer->data_len);
        g_object_unref(buffer);
    }

    // From here on, each early return has to delete this and drop the reference to `data`. Once
    // queued, the Urb owns both.
    auto* pending = new Urb;
    pending->client = client;
    pending->data = data;
    pending->clientAddress = data->client_addr;
    const Clock::time_point now = Clock::now();

    std::unique_lock<std::mutex> lock(mutex_);
    if (urb->type == USBDEVFS_URB_TYPE_CONTROL) {
        // A control URB's buffer starts with the 8-byte setup packet, so a shorter one cannot be
        // decoded.
        if (bytes.size() < 8) {
            lock.unlock();
            g_object_unref(data);
            delete pending;
            umockdev_ioctl_client_complete(client, -1, EINVAL);
            return;
        }
        Event e = eventOf(Event::Control);
        e.setup =
            SetupPacket{bytes[0], bytes[1], get16(&bytes[2]), get16(&bytes[4]), get16(&bytes[6])};
        e.data.assign(bytes.begin() + 8, bytes.end());
        e.at = now;
        // Bit 7 of bmRequestType is the direction; clear means from host to board.
        const bool out = (e.setup.bmRequestType & 0x80) == 0;
        // The shorter of what the setup packet announces and what the buffer holds: a wLength of 8
        // with 4 bytes of data moves 4.
        const int moved = std::min<int>(e.setup.wLength, static_cast<int>(e.data.size()));
        events_.push_back(std::move(e));
        pending_.push_back(pending);
        // The board takes every OUT request; it answers no IN request.
        pending->actual = out ? moved : 0;
        // -EPIPE is how usbfs reports a stalled endpoint. The URB may be freed inside this call,
        // so its fields are set first.
        completeLocked(pending, out ? 0 : -EPIPE);
    } else if (urb->type == USBDEVFS_URB_TYPE_BULK) {
        const bool known = std::find(config_.endpoints.begin(), config_.endpoints.end(),
                                     urb->endpoint) != config_.endpoints.end();
        // An endpoint the board lacks gives ENOENT; a known one whose interface is not claimed
        // gives EINVAL.
        if (!known || !claimed_) {
            lock.unlock();
            g_object_unref(data);
            delete pending;
            umockdev_ioctl_client_complete(client, -1, known ? EINVAL : ENOENT);
            return;
        }
        // With a limit of 3, URBs 0 to 2 are accepted and the fourth submission takes the board
        // away. That URB is not queued or logged; its submission fails with ENODEV.
        if (bulk_.size() >= vanishAfter_) {
            vanishLocked();
            lock.unlock();
            g_object_unref(data);
            delete pending;
            changed_.notify_all();
            umockdev_ioctl_client_complete(client, -1, ENODEV);
            return;
        }
        pending->bulk = true;
        pending->bulkIndex = bulk_.size();
        // Assumes the URB is taken whole. completeLocked sets it to 0 on an error, and a discard
        // puts in what was played.
        pending->actual = urb->buffer_length;
        pending->length = urb->buffer_length;
        BulkUrb record;
        record.endpoint = urb->endpoint;
        record.data = std::move(bytes);
        record.submitted = now;
        bulk_.push_back(std::move(record));
        Event e = eventOf(Event::Bulk);
        e.endpoint = urb->endpoint;
        e.urb = pending->bulkIndex;
        e.at = now;
        events_.push_back(std::move(e));
        pending_.push_back(pending);
        const size_t inFlight = static_cast<size_t>(
            std::count_if(pending_.begin(), pending_.end(), [](Urb* u) { return u->bulk; }));
        maxPending_ = std::max(maxPending_, inFlight);
        const int length = urb->buffer_length;
        // Instant and Paced are handled here. In the Never mode the URB stays pending with no time
        // set, until a discard, an unplug or a change of mode.
        if (mode_ == Completion::Instant) {
            // Set before the completion, which may hand the URB to a held reap and free it.
            bulk_[pending->bulkIndex].started = now;
            completeLocked(pending, 0);
        } else if (mode_ == Completion::Paced) {
            // The gap is measured when the next URB comes, so running dry at the end of a stream
            // is not counted. playing_ is false for the first URB after a discard or a change of
            // mode, and no gap is counted then.
            if (playing_ && now > playedUntil_) {
                ++underruns_;
                underrunTime_ += now - playedUntil_;
                underrunLengths_.push_back(now - playedUntil_);
            }
            // The latest of three times: now, the end of the audio queued before it, and the end
            // of a stall.
            const Clock::time_point start =
                std::max(stalledUntil_, playing_ && playedUntil_ > now ? playedUntil_ : now);
            pending->timed = true;
            // Example at 48000 Hz, where audioTime reckons 288,000 bytes per second: 28,800 bytes
            // starting at 0 are played by 100 ms. With a buffer of 2,880 bytes, worth 10 ms, the
            // URB is due at 90 ms.
            pending->playedAt = start + audioTime(uint32_t(length));
            // Its last byte goes into the buffer as the board plays the
            // buffer's worth before it; not before the URB came.
            pending->due = std::max(now, pending->playedAt - audioTime(config_.bufferBytes));
            bulk_[pending->bulkIndex].started = start;
            // The next URB follows the end of playing, not the earlier completion time, or the
            // buffer's worth would be counted twice.
            playedUntil_ = pending->playedAt;
            playing_ = true;
        }
    } else {
        lock.unlock();
        g_object_unref(data);
        delete pending;
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return;
    }
    // Unlocked before the notify, so that a woken thread does not run straight into the mutex.
    lock.unlock();
    changed_.notify_all();
    umockdev_ioctl_client_complete(client, 0, 0);
}

// Ends a pending URB with 0 or a negative errno and records the outcome. After this call the URB
// may be gone: if its client has a reap on hold, deliver has freed it.
void UsbfsBoard::completeLocked(Urb* urb, int status) {
    auto it = std::find(pending_.begin(), pending_.end(), urb);
    if (it != pending_.end()) {
        pending_.erase(it);
    }
    urb->status = status;
    // -ENOENT is a discard, whose partial count must survive; other errors mean that nothing was
    // taken.
    if (status != 0 && status != -ENOENT) {
        urb->actual = 0;
    }
    if (urb->bulk) {
        BulkUrb& record = bulk_[urb->bulkIndex];
        record.status = status;
        record.taken = static_cast<size_t>(urb->actual);
        record.finished = Clock::now();
    }
    auto held = std::find_if(heldReaps_.begin(), heldReaps_.end(),
                             [&](const HeldReap& h) { return h.client == urb->client; });
    if (held == heldReaps_.end()) {
        ready_.push_back(urb);
        return;
    }
    // Copied because the erase below destroys the entry. The copy carries over the references to
    // the client and to the slot.
    const HeldReap reap = *held;
    heldReaps_.erase(held);
    forgetIdleLocked(reap.client);
    // Answering is thread-safe in umockdev: the reply goes out on its thread.
    deliver(reap.client, reap.slot, urb);
    // Drops the reference that reapUrb took when it put the reap on hold.
    g_object_unref(reap.client);
}

void UsbfsBoard::deliver(UMockdevIoctlClient* client, UMockdevIoctlData* slot, Urb* urb) {
    // The status and count reach the client's URB when the reply is written.
    auto* fields = reinterpret_cast<usbdevfs_urb*>(urb->data->data);
    fields->status = urb->status;
    fields->actual_length = urb->actual;
    // The place for the URB's address could not be read. The reap fails, and the URB is still
    // freed below.
    if (slot == nullptr) {
        umockdev_ioctl_client_complete(client, -1, EFAULT);
    } else {
        // Puts the client's own URB address into the reap's pointer, which tells the host which
        // URB has ended.
        umockdev_ioctl_data_set_ptr(slot, 0, urb->data);
        g_object_unref(slot);
        umockdev_ioctl_client_complete(client, 0, 0);
    }
    g_object_unref(urb->data);
    delete urb;
}

// Answers held reaps with `error`: those whose time has come by `t`, or the whole list when `all`
// is set.
void UsbfsBoard::releaseHeldReapsLocked(Clock::time_point t, int error, bool all) {
    for (auto it = heldReaps_.begin(); it != heldReaps_.end();) {
        if (!all && it->until > t) {
            ++it;
            continue;
        }
        // The answer comes before the references are dropped, since the client is still needed for
        // it.
        umockdev_ioctl_client_complete(it->client, -1, error);
        g_object_unref(it->slot);
        g_object_unref(it->client);
        it = heldReaps_.erase(it);
    }
}

UsbfsBoard::Urb* UsbfsBoard::takeReadyLocked(UMockdevIoctlClient* client) {
    // Takes the oldest match: a client gets its URBs in the order they completed, and those of
    // another open file stay where they are.
    auto it =
        std::find_if(ready_.begin(), ready_.end(), [&](Urb* u) { return u->client == client; });
    if (it == ready_.end()) {
        return nullptr;
    }
    Urb* urb = *it;
    ready_.erase(it);
    return urb;
}

void UsbfsBoard::holdNextEmptyReap(unsigned ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    holdNextEmptyReapMs_ = ms;
}

void UsbfsBoard::forgetIdleLocked(UMockdevIoctlClient* client) {
    idle_.erase(std::remove(idle_.begin(), idle_.end(), client), idle_.end());
}

void UsbfsBoard::reapUrb(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    Urb* urb = nullptr;
    bool gone;
    bool hold = false;
    unsigned frozenMs = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Remembered from before the lock is released, and it picks the error for an empty reap
        // below: ENODEV once the board is gone, EAGAIN while it is there.
        gone = gone_;
        // What the board has completed by now, as the kernel has it, though
        // the clock thread may not have run yet (after the process was
        // stopped, say).
        completeDueLocked(Clock::now());
        urb = takeReadyLocked(client);
        auto idle = std::find(idle_.begin(), idle_.end(), client);
        if (urb != nullptr) {
            if (idle != idle_.end()) {
                idle_.erase(idle);
            }
        } else if (idle == idle_.end()) {
            // The first reap to find nothing since the client did anything
            // else: the end of what a poll found, or a poll with no time-out.
            // Either way the kernel answers at once.
            idle_.push_back(client);
        } else {
            hold = !gone && config_.reapWaitMs > 0;
        }
        if (urb == nullptr) {
            // Read and cleared in one step, so a set freeze applies to one empty reap.
            frozenMs = std::exchange(holdNextEmptyReapMs_, 0u);
        }
    }
    if (frozenMs > 0) {
        // The answer "nothing" reaches the host only after the freeze.
        std::this_thread::sleep_for(std::chrono::milliseconds(frozenMs));
        umockdev_ioctl_client_complete(client, -1, EAGAIN);
        return;
    }
    if (urb == nullptr && !hold) {
        umockdev_ioctl_client_complete(client, -1, gone ? ENODEV : EAGAIN);
        return;
    }
    // Resolved with the mutex free, which is why the queue and gone_ are looked at again below.
    UMockdevIoctlData* slot = resolve(arg, 0, sizeof(void*));
    if (urb != nullptr) {
        deliver(client, slot, urb);
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // A completion may have come while the slot was read.
    if (Urb* ready = takeReadyLocked(client)) {
        forgetIdleLocked(client);
        lock.unlock();
        deliver(client, slot, ready);
        return;
    }
    if (slot == nullptr || gone_) {
        lock.unlock();
        if (slot != nullptr) {
            g_object_unref(slot);
        }
        umockdev_ioctl_client_complete(client, -1, slot == nullptr ? EFAULT : ENODEV);
        return;
    }
    // Keeps the client alive until the reap is answered. completeLocked or releaseHeldReapsLocked
    // drops this reference, and the slot's goes along with the entry.
    g_object_ref(client);
    heldReaps_.push_back(
        HeldReap{client, slot, Clock::now() + std::chrono::milliseconds(config_.reapWaitMs)});
    lock.unlock();
    changed_.notify_all();  // the clock thread ends the reap when its time is up
}

void UsbfsBoard::discardUrb(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    // The argument is the URB's address itself.
    unsigned long address = 0;
    // Copies no more than the argument holds; the rest of the address stays zero.
    std::memcpy(&address, arg->data, std::min<size_t>(sizeof address, size_t(arg->data_len)));
    std::unique_lock<std::mutex> lock(mutex_);
    auto it = std::find_if(pending_.begin(), pending_.end(), [&](Urb* u) {
        // Both have to match, because two open files may use the same address for different URBs.
        return u->client == client && u->clientAddress == address;
    });
    // A URB that has already completed is no longer pending. The discard fails with EINVAL, and
    // the host still gets the URB by reaping it.
    if (it == pending_.end()) {
        lock.unlock();
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return;
    }
    Urb* urb = *it;
    if (urb->bulk) {
        Event e = eventOf(Event::Discard);
        e.urb = urb->bulkIndex;
        e.endpoint = bulk_[urb->bulkIndex].endpoint;
        e.at = Clock::now();
        events_.push_back(std::move(e));
        // Has to be set before the completion, which records it as the bytes taken. A URB without
        // a time has played nothing.
        urb->actual = urb->timed ? static_cast<int>(playedLocked(*urb, Clock::now())) : 0;
    }
    completeLocked(urb, -ENOENT);
    // What was queued behind it starts afresh.
    playing_ = false;
    lock.unlock();
    changed_.notify_all();
    umockdev_ioctl_client_complete(client, 0, 0);
}

// Counts what the board has taken of a URB at `t`, in whole packets. At 48000 Hz, 10 ms after the
// start, 2,880 bytes are played; a buffer of 2,880 more makes 5,760, which rounds down to 11
// packets, 5,632 bytes.
size_t UsbfsBoard::playedLocked(const Urb& urb, Clock::time_point t) const {
    // While stalled the board stands where the stall caught it; each URB's
    // start has been moved on by the stall.
    const Clock::time_point at = std::max(t, stalledUntil_);
    const Clock::time_point start = bulk_[urb.bulkIndex].started;
    // Taken: what it has played of the URB, and the buffer's worth after that.
    const double bytes = std::chrono::duration<double>(at - start).count() * 6.0 *
                             std::max<uint32_t>(sampleRateHz_, 1) +
                         double(config_.bufferBytes);
    // The URB starts so far ahead that not even the buffer has reached it.
    if (bytes <= 0) {
        return 0;
    }
    const size_t taken = bytes >= urb.length ? size_t(urb.length) : size_t(bytes);
    return taken / kPacketBytes * kPacketBytes;
}

UsbfsBoard::Clock::duration UsbfsBoard::audioTime(uint32_t bytes) const {
    // The lower bound of 1 avoids a division by zero when the rate is 0.
    const double seconds = double(bytes) / (6.0 * std::max<uint32_t>(sampleRateHz_, 1));
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Stops the playing for `ms` by moving later the times of the timed URBs still pending. If one is
// playing, the stall begins at its middle, or now if the middle has passed.
void UsbfsBoard::stall(unsigned ms) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const Clock::time_point now = Clock::now();
        Clock::time_point from = now;
        for (Urb* urb : pending_) {
            if (!urb->bulk || !urb->timed) {
                continue;
            }
            const Clock::time_point started = bulk_[urb->bulkIndex].started;
            if (started <= now && now < urb->playedAt) {
                // Example: a URB plays from 0 to 100 ms and stall(30) comes at 20 ms. The stall
                // runs from 50 to 80 ms and the URB now counts as playing from 30 to 130 ms, so a
                // discard during the stall finds 80 - 30 = 50 ms played.
                from = std::max(now, started + (urb->playedAt - started) / 2);
            }
        }
        const auto pause = std::chrono::milliseconds(ms);
        stalledUntil_ = from + pause;
        for (Urb* urb : pending_) {
            if (urb->bulk && urb->timed) {
                urb->due += pause;
                urb->playedAt += pause;
                bulk_[urb->bulkIndex].started += pause;
            }
        }
        // Moved along with the URBs, so the next submission joins on after them and the pause is
        // not counted as an underrun.
        playedUntil_ += pause;
    }
    changed_.notify_all();
}

// Ends the pending URBs with -ENODEV, which serves held reaps first; those left over then get
// ENODEV themselves. The caller does the notify.
void UsbfsBoard::vanishLocked() {
    if (gone_) {
        return;
    }
    gone_ = true;
    while (!pending_.empty()) {
        completeLocked(pending_.front(), -ENODEV);
    }
    releaseHeldReapsLocked(Clock::now(), ENODEV, true);
}

void UsbfsBoard::vanish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        vanishLocked();
    }
    changed_.notify_all();
    // Off the bus as well, so the next enumeration does not list it.
    umockdev_testbed_uevent(testbed_, kSysfsPath, "remove");
    umockdev_testbed_remove_device(testbed_, kSysfsPath);
}

void UsbfsBoard::plugBackIn() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!gone_ || handler_ == nullptr) {
            return;
        }
        gone_ = false;
        claimed_ = false;
        // bulk_ keeps its entries across the unplug, so an old limit would take the board away
        // again at the first bulk URB.
        vanishAfter_ = SIZE_MAX;
    }
    GError* error = nullptr;
    // The ioctl handler stays attached to the device node across the unplug.
    if (!umockdev_testbed_add_from_string(testbed_, deviceRecord().c_str(), &error)) {
        fail(error != nullptr ? error->message : "cannot add the board");
    }
}

void UsbfsBoard::vanishAfterBulk(size_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    vanishAfter_ = n;
}

// Also applies to URBs already pending: Never takes their time away, and Instant makes the bulk
// ones due now, for the clock thread to complete. Paced leaves them as they are.
void UsbfsBoard::setCompletion(Completion mode, uint32_t sampleRateHz) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        mode_ = mode;
        sampleRateHz_ = sampleRateHz;
        playing_ = false;
        for (Urb* urb : pending_) {
            if (mode == Completion::Never) {
                urb->timed = false;
            } else if (mode == Completion::Instant && urb->bulk) {
                urb->timed = true;
                urb->due = Clock::now();
            }
        }
    }
    changed_.notify_all();
}

UsbfsBoard::Urb* UsbfsBoard::nextDueLocked() const {
    Urb* next = nullptr;
    for (Urb* urb : pending_) {
        // The strict comparison lets the URB submitted first win when two are due at the same
        // time.
        if (urb->timed && (next == nullptr || urb->due < next->due)) {
            next = urb;
        }
    }
    return next;
}

bool UsbfsBoard::completeDueLocked(Clock::time_point now) {
    bool any = false;
    // Looked up afresh each time round, because completeLocked removes the URB and may free it.
    for (Urb* next = nextDueLocked(); next != nullptr && next->due <= now; next = nextDueLocked()) {
        completeLocked(next, 0);
        // Counted after the removal, so this is what the host had left in flight at that moment.
        pendingAtCompletion_.push_back(static_cast<size_t>(
            std::count_if(pending_.begin(), pending_.end(), [](Urb* u) { return u->bulk; })));
        any = true;
    }
    return any;
}

void UsbfsBoard::clockLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        const Clock::time_point now = Clock::now();
        if (completeDueLocked(now)) {
            changed_.notify_all();
            // Goes round again with a new time, since more may have fallen due meanwhile.
            continue;
        }
        Urb* next = nextDueLocked();
        releaseHeldReapsLocked(now, EAGAIN);
        // `next` may be reaped while waiting: only its time is kept.
        Clock::time_point wake = next != nullptr ? next->due : now + std::chrono::milliseconds(20);
        for (const HeldReap& reap : heldReaps_) {
            // Wakes for whichever comes first, a completion or the end of a held reap. A notify
            // ends the sleep early when something nearer is added.
            wake = std::min(wake, reap.until);
        }
        changed_.wait_until(lock, wake);
    }
}

std::vector<UsbfsBoard::Event> UsbfsBoard::events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

std::vector<UsbfsBoard::Event> UsbfsBoard::controlRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Event> out;
    std::copy_if(events_.begin(), events_.end(), std::back_inserter(out),
                 [](const Event& e) { return e.kind == Event::Control; });
    return out;
}

std::vector<UsbfsBoard::BulkUrb> UsbfsBoard::bulkUrbs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bulk_;
}

// Gives the data as submitted, whether or not the board took it; bytesTaken cuts each URB to what
// was taken.
std::vector<std::vector<uint8_t>> UsbfsBoard::bulkData(uint8_t endpoint) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::vector<uint8_t>> out;
    for (const BulkUrb& urb : bulk_) {
        if (urb.endpoint == endpoint) {
            out.push_back(urb.data);
        }
    }
    return out;
}

std::vector<uint8_t> UsbfsBoard::bytesTaken(uint8_t endpoint) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uint8_t> out;
    for (const BulkUrb& urb : bulk_) {
        if (urb.endpoint == endpoint) {
            out.insert(out.end(), urb.data.begin(),
                       urb.data.begin() + static_cast<std::ptrdiff_t>(urb.taken));
        }
    }
    return out;
}

std::string UsbfsBoard::deviceNodeFile() const {
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    // The device node lies under the test bed's own root directory. umockdev hands over the root
    // string, hence the g_free.
    std::string file = std::string(root) + kDeviceNode;
    g_free(root);
    return file;
}

size_t UsbfsBoard::bulkSubmitted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counts accepted URBs; a submission that was refused leaves no entry.
    return bulk_.size();
}

size_t UsbfsBoard::bulkPending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<size_t>(
        std::count_if(pending_.begin(), pending_.end(), [](Urb* u) { return u->bulk; }));
}

size_t UsbfsBoard::maxBulkPending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return maxPending_;
}

std::vector<size_t> UsbfsBoard::pendingAtCompletions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pendingAtCompletion_;
}

UsbfsBoard::Clock::duration UsbfsBoard::underrunTime() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return underrunTime_;
}

std::vector<UsbfsBoard::Clock::duration> UsbfsBoard::underrunLengths() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return underrunLengths_;
}

size_t UsbfsBoard::underruns() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return underruns_;
}

bool UsbfsBoard::interfaceClaimed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return claimed_;
}

bool UsbfsBoard::waitForBulkSubmitted(size_t n, unsigned timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // submitUrb notifies after it has queued a URB, which is what ends this wait early.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return bulk_.size() >= n; });
}

bool UsbfsBoard::waitForBulkPending(size_t n, unsigned timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        // Looks at the count at the moment of waking, so a peak that has already passed is not
        // seen.
        return static_cast<size_t>(std::count_if(pending_.begin(), pending_.end(),
                                                 [](Urb* u) { return u->bulk; })) >= n;
    });
}

namespace {

// The calling thread's capability sets (Linux capabilities are per thread).
bool threadCaps(__user_cap_data_struct (&data)[2], bool set) {
    // Version 3 splits the 64 capability bits over two structs, so `data` must have two elements.
    // The 0 means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

// Both bits lie below 32, so they are in the first of the two structs.
constexpr uint32_t kFileModeOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

}  // namespace

// Makes the device node impossible to open while the object lives. Mode 0 is enough for an
// ordinary user, but root gets past file modes through two capabilities, so the calling thread
// gives those up as well.
DeviceNodeDenied::DeviceNodeDenied(const UsbfsBoard& board) : node_(board.deviceNodeFile()) {
    if (chmod(node_.c_str(), 0) != 0) {
        fail("cannot take the access to the device node away");
    }
    __user_cap_data_struct caps[2] = {};
    if (geteuid() == 0 && threadCaps(caps, false)) {
        savedEffective_[0] = caps[0].effective;
        savedEffective_[1] = caps[1].effective;
        // Clears the effective set alone. The permitted set keeps the bits, which is what lets the
        // destructor raise them again.
        caps[0].effective &= ~kFileModeOverrides;
        capsDropped_ = threadCaps(caps, true);
        if (!capsDropped_) {
            fail("cannot drop the capability to override file modes");
        }
    }
}

// Has to run on the thread that made the object, because the capabilities were dropped for that
// thread.
DeviceNodeDenied::~DeviceNodeDenied() {
    __user_cap_data_struct caps[2] = {};
    if (capsDropped_ && threadCaps(caps, false)) {
        // The sets were read again just above, so only the effective words are replaced.
        caps[0].effective = savedEffective_[0];
        caps[1].effective = savedEffective_[1];
        threadCaps(caps, true);
    }
    // Sets a fixed mode rather than the one the node had before.
    chmod(node_.c_str(), 0644);
}

}  // namespace morvane::test
