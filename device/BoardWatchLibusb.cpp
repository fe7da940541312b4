#include "device/BoardWatchLibusb.h"

#include <libusb.h>

#include <chrono>
#include <new>

#include "device/BoardLocationLibusb.h"

namespace morvane {

namespace {

// How long one wait for hotplug notices lasts; stopping and resume() cut it
// short, so this only bounds a wait nobody interrupts.
constexpr int kEventWaitSeconds = 60;

int LIBUSB_CALL onHotplug(libusb_context* /*context*/, libusb_device* /*device*/,
                          libusb_hotplug_event /*event*/, void* watch) {
    static_cast<LibusbBoardWatch*>(watch)->lookSoon();
    return 0;  // stay registered
}

}  // namespace

LibusbBoardWatch::LibusbBoardWatch(Options options) : pollMs_(options.pollMs) {
    if (libusb_init(&context_) != 0) {
        context_ = nullptr;
    }
    if (context_ != nullptr && options.hotplug && libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) {
        libusb_hotplug_callback_handle handle = 0;
        const int events = LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT;
        // Every device: which ones are boards is decided at each look, so a
        // changed MORVANE_USB_IDS counts.
        if (libusb_hotplug_register_callback(context_, static_cast<libusb_hotplug_event>(events),
                                             LIBUSB_HOTPLUG_NO_FLAGS, LIBUSB_HOTPLUG_MATCH_ANY,
                                             LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                                             onHotplug, this, &handle) == LIBUSB_SUCCESS) {
            hotplug_ = true;
            hotplugHandle_ = handle;
        }
    }
    thread_ = std::thread([this] { run(); });
}

LibusbBoardWatch::~LibusbBoardWatch() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        wakeLocked();
    }
    thread_.join();
    if (context_ != nullptr) {
        if (hotplug_) {
            libusb_hotplug_deregister_callback(context_, hotplugHandle_);
        }
        libusb_exit(context_);
    }
}

void LibusbBoardWatch::setListener(Listener listener) {
    {
        std::lock_guard<std::mutex> lock(listenerMutex_);
        listener_ = std::move(listener);
        told_ = false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    lookDue_ = true;
    wakeLocked();
}

void LibusbBoardWatch::pause() {
    // Taking the lock waits for a look under way.
    std::lock_guard<std::mutex> lock(mutex_);
    paused_ = true;
}

void LibusbBoardWatch::resume() {
    std::lock_guard<std::mutex> lock(mutex_);
    paused_ = false;
    lookDue_ = true;
    wakeLocked();
}

void LibusbBoardWatch::lookSoon() {
    std::lock_guard<std::mutex> lock(mutex_);
    lookDue_ = true;
    wakeLocked();
}

std::string LibusbBoardWatch::status() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

uint64_t LibusbBoardWatch::listings() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return listings_;
}

void LibusbBoardWatch::wakeLocked() {
    wake_.notify_all();
    if (hotplug_) {
        libusb_interrupt_event_handler(context_);
    }
}

void LibusbBoardWatch::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (lookDue_ && !paused_) {
            lookDue_ = false;
            std::string status;
            try {
                std::vector<BoardLocation> boards;
                for (FoundBoard& found : findBoards(context_)) {
                    boards.push_back(std::move(found.location));
                }
                status = boardStatusText(boards);
            } catch (const std::bad_alloc&) {
                // No memory for a look: the line stays as it was, and the
                // next look (the next notice or poll) tries again.
                continue;
            }
            ++listings_;
            const bool changed = status != status_;
            status_ = status;
            lock.unlock();
            {
                // A new listener hears the line once, even if nothing changed.
                std::lock_guard<std::mutex> listening(listenerMutex_);
                if (listener_ && (changed || !told_)) {
                    listener_(status);
                    told_ = true;
                }
            }
            lock.lock();
            continue;
        }
        if (hotplug_) {
            // Notices come in through onHotplug while libusb handles events
            // on this thread; the lock is free for them.
            lock.unlock();
            timeval wait{kEventWaitSeconds, 0};
            libusb_handle_events_timeout_completed(context_, &wait, nullptr);
            lock.lock();
        } else if (!wake_.wait_for(lock, std::chrono::milliseconds(pollMs_),
                                   [this] { return stopping_ || (lookDue_ && !paused_); })) {
            // Time for a look; a pause holds it back until resume().
            lookDue_ = true;
        }
    }
}

}  // namespace morvane
