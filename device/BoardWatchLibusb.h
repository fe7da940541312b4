#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "device/BoardWatch.h"

struct libusb_context;

namespace morvane {

// The board watch on a libusb context of its own, on a thread of its own. It
// follows libusb's hotplug notices where the platform gives them; elsewhere
// it takes a look every pollMs. It also looks at start, on resume() and when
// a listener is set.
class LibusbBoardWatch final : public BoardWatch {
  public:
    static constexpr unsigned kPollMs = 2000;

    struct Options {
        bool hotplug = true;  // false: poll even where hotplug notices exist
        unsigned pollMs = kPollMs;
    };

    LibusbBoardWatch() : LibusbBoardWatch(Options()) {}
    explicit LibusbBoardWatch(Options options);
    ~LibusbBoardWatch() override;
    LibusbBoardWatch(const LibusbBoardWatch&) = delete;
    LibusbBoardWatch& operator=(const LibusbBoardWatch&) = delete;

    void setListener(Listener listener) override;
    void pause() override;
    void resume() override;

    bool followsHotplug() const { return hotplug_; }
    // The last status line found; empty before the first look.
    std::string status() const;
    // How many times the bus has been listed.
    uint64_t listings() const;

    // Asks for a look at the bus as soon as no pause stands in the way; what
    // a hotplug notice does.
    void lookSoon();

  private:
    void run();
    void wakeLocked();

    libusb_context* context_ = nullptr;
    bool hotplug_ = false;
    int hotplugHandle_ = 0;
    const unsigned pollMs_;

    // Held while the bus is listed, so pause() waits for a look under way.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool paused_ = false;
    bool lookDue_ = true;
    bool stopping_ = false;
    std::string status_;
    uint64_t listings_ = 0;

    // Held while the listener runs.
    std::mutex listenerMutex_;
    Listener listener_;
    bool told_ = false;  // the listener has heard the line

    std::thread thread_;
};

}  // namespace morvane
