// The floors the libusb build's CPU figure is set against: bare streamers of
// RING_DEPTH libusb transfers that do only what a block needs, run as child
// processes against the same usbfs board as the program.

#include <fcntl.h>
#include <libusb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/UsbfsCost.h"
#include "device/VendorRequests.h"
#include "stream/StreamTiming.h"
#include "stream/WorkerThread.h"

namespace morvane::bench {

namespace {

// The window of the design's floor: a thread that sleeps until the streamer
// posts a call, answers it and sleeps again, while the streamer waits.
class BareWindow {
  public:
    BareWindow() : thread_([this] { serve(); }) {}
    ~BareWindow() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        call_.notify_one();
        thread_.join();
    }
    BareWindow(const BareWindow&) = delete;
    BareWindow& operator=(const BareWindow&) = delete;

    // The two waits of a window call: the window's for the call, the
    // caller's for the answer.
    void callAndWait() {
        std::unique_lock<std::mutex> lock(mutex_);
        called_ = true;
        lock.unlock();
        call_.notify_one();
        lock.lock();
        answer_.wait(lock, [this] { return answered_; });
        answered_ = false;
    }

  private:
    void serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            call_.wait(lock, [this] { return called_ || quit_; });
            if (!called_) {
                return;
            }
            called_ = false;
            answered_ = true;
            lock.unlock();
            answer_.notify_one();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable call_, answer_;
    bool called_ = false;
    bool answered_ = false;
    bool quit_ = false;
    std::thread thread_;
};

struct Slot {
    libusb_transfer* transfer = nullptr;
    std::vector<uint8_t> buffer;
    std::atomic<int> done{1};  // libusb reads it as an int
    bool queued = false;
};

static_assert(sizeof(std::atomic<int>) == sizeof(int), "libusb reads the flag as an int");

void LIBUSB_CALL onDone(libusb_transfer* transfer) {
    static_cast<Slot*>(transfer->user_data)->done.store(1);
}

}  // namespace

int usbfsFloor(const std::string& mode, const std::string& path, uint64_t dataBytes) {
    const bool window = mode == "window";
    if (!window && mode != "alone") {
        return 2;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || uint64_t(st.st_size) < dataBytes ||
        lseek(fd, off_t(uint64_t(st.st_size) - dataBytes), SEEK_SET) < 0) {
        std::fprintf(stderr, "floor: cannot read %s\n", path.c_str());
        return 1;
    }
    libusb_context* context = nullptr;
    if (libusb_init(&context) != 0) {
        std::fprintf(stderr, "floor: no libusb\n");
        return 1;
    }
    libusb_device_handle* handle =
        libusb_open_device_with_vid_pid(context, kUsbfsBoardVendor, kUsbfsBoardProduct);
    if (handle == nullptr || libusb_claim_interface(handle, 0) != 0) {
        std::fprintf(stderr, "floor: cannot open the board\n");
        return 1;
    }

    // The window at the ordinary priority of the player's window thread, made
    // first, as a new thread takes its maker's; the streaming thread at the
    // priority the player's worker gets.
    std::unique_ptr<BareWindow> bareWindow;
    if (window) {
        bareWindow = std::make_unique<BareWindow>();
    }
    raiseCurrentThreadPriority();
    const uint32_t block = blockSizeFor(0);
    std::vector<Slot> slots(RING_DEPTH);
    uint64_t left = dataBytes;
    int outstanding = 0;
    bool failed = false;
    // Reads the next block into the slot and queues it; false at the data's end.
    auto refill = [&](Slot& slot) {
        if (left == 0) {
            return false;
        }
        const size_t want = size_t(std::min<uint64_t>(left, block));
        for (size_t got = 0; got < want;) {
            const ssize_t n = read(fd, slot.buffer.data() + got, want - got);
            if (n <= 0) {
                failed = true;
                return false;
            }
            got += size_t(n);
        }
        left -= want;
        libusb_fill_bulk_transfer(slot.transfer, handle, kBulkOutAddress, slot.buffer.data(),
                                  int(want), onDone, &slot, 0);
        slot.done.store(0);
        if (libusb_submit_transfer(slot.transfer) != 0) {
            slot.done.store(1);
            failed = true;
            return false;
        }
        slot.queued = true;
        ++outstanding;
        return true;
    };
    for (Slot& slot : slots) {
        slot.transfer = libusb_alloc_transfer(0);
        slot.buffer.resize(block);
        refill(slot);
    }
    // As the player's worker waits: handling libusb's events itself until the
    // oldest slot's transfer is done.
    for (int k = 0; outstanding > 0 && !failed; k = (k + 1) % RING_DEPTH) {
        Slot& slot = slots[size_t(k)];
        if (!slot.queued) {
            continue;
        }
        while (slot.done.load() == 0) {
            timeval tv{0, static_cast<suseconds_t>(kTransferWaitMs) * 1000};
            libusb_handle_events_timeout_completed(context, &tv,
                                                   reinterpret_cast<int*>(&slot.done));
        }
        slot.queued = false;
        --outstanding;
        failed = slot.transfer->status != LIBUSB_TRANSFER_COMPLETED;
        if (bareWindow) {
            bareWindow->callAndWait();
        }
        refill(slot);
    }
    if (failed) {
        return 1;  // transfers may still be libusb's: the process's end frees them
    }
    bareWindow.reset();
    for (Slot& slot : slots) {
        libusb_free_transfer(slot.transfer);
    }
    libusb_release_interface(handle, 0);
    libusb_close(handle);
    libusb_exit(context);
    close(fd);
    return 0;
}

}  // namespace morvane::bench
