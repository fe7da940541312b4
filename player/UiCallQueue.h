#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace morvane {

// Carries calls from the streaming worker to the user-interface thread and
// makes the caller wait until each is done. The user-interface thread serves
// the queue from its event loop (the wake-up hook tells it there is work), or
// directly while it waits for the worker, so the two never deadlock.
class UiCallQueue {
  public:
    // The thread constructing the queue is the user-interface thread.
    UiCallQueue() : uiThread_(std::this_thread::get_id()) {}

    // Runs `fn` on the user-interface thread and returns when it has run. On
    // that thread itself it runs at once. After close() nothing runs.
    void runAndWait(const std::function<void()>& fn);

    // User-interface thread: runs every call waiting now; returns how many.
    size_t runPending();

    // User-interface thread: serves calls until `done()` is true or `timeoutMs`
    // passes; returns `done()`.
    bool serveUntil(const std::function<bool()>& done, unsigned timeoutMs);

    // Any thread: makes serveUntil look at its condition again now.
    void poke();

    // Called on the posting thread each time a call is queued.
    void setWakeup(std::function<void()> wake);

    // Stops carrying calls: queued and later ones return without running. For a
    // window that is going away while a worker may still call it.
    void close();

    bool onUiThread() const { return std::this_thread::get_id() == uiThread_; }

  private:
    struct Call {
        const std::function<void()>* fn;
        bool done = false;
    };
    std::mutex mutex_;
    std::condition_variable posted_;
    std::condition_variable finished_;
    std::deque<Call*> calls_;
    std::function<void()> wake_;
    bool closed_ = false;
    bool poked_ = false;
    std::thread::id uiThread_;
};

}  // namespace morvane
