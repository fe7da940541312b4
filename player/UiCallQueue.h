#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "player/PlayerView.h"

namespace morvane {

// The one way the streaming worker reaches the window.
//
// The player's state is given view(): every call made on it from another
// thread is queued, carried out on the user-interface thread by the window's
// own PlayerView, and the caller waits until it is done. So the worker never
// touches a control itself, and cannot get past its first window call before
// the Play that started it has returned. Calls made on the user-interface
// thread run at once.
//
// The user-interface thread serves the queue in one of two ways:
//  - from its event loop: setWakeup() gives the queue a function that asks
//    the loop, from any thread, to call runPending() soon;
//  - while it waits for the worker (a window closing during a stream, the
//    terminal program waiting for the stream's end): serveUntil() runs the
//    calls as they come and returns once its condition holds.
// The worker thread's end is told the same ways, through the function
// workerEnded() returns, which the player's state hands its worker thread:
// it wakes serveUntil and calls the wake-up function once more.
//
// While the board plays, the worker never waits for this thread: a busy
// window or a stopped terminal would come out of the board's ring. It then
// goes one way instead:
//  - post() queues a call that the caller does not wait for (a file starts,
//    a message about a file): run in order with the waited ones, never lost;
//  - published() says that the state behind setPublishedReader() has
//    changed (the position, the time): the reader runs once for all changes
//    since it last ran, before the next waited call or once the posted ones
//    have run, so the newest state wins and nothing grows while this thread
//    is busy. A posted call that must follow an older state carries it.
//    Their wake-ups merge with one not yet served.
//
// A window that goes away while a worker may still call it closes the queue:
// calls queued then and later return without running, and the wake-up
// function is not called again once close() has returned.
class UiCallQueue {
  public:
    // `window` is the window's own view, used on the user-interface thread
    // only. The thread constructing the queue is the user-interface thread.
    explicit UiCallQueue(PlayerView& window);
    ~UiCallQueue();
    UiCallQueue(const UiCallQueue&) = delete;
    UiCallQueue& operator=(const UiCallQueue&) = delete;

    // The window as any thread may call it.
    PlayerView& view();

    // Runs `fn` on the user-interface thread and returns when it has run. On
    // that thread itself it runs at once. After close() nothing runs.
    void runAndWait(const std::function<void()>& fn);

    // Queues `fn` to run on the user-interface thread and returns at once. On
    // that thread itself it runs at once. After close() nothing runs.
    void post(std::function<void()> fn);

    // The published state has changed; `wake`: the user-interface thread is
    // to be woken for it unless a wake-up is still to be served.
    void published(bool wake = true);
    // User-interface thread: how to read the published state, once per
    // serve that follows a published().
    void setPublishedReader(std::function<void()> read);

    // User-interface thread: reads the published state when it has changed,
    // and runs every call waiting now; returns how many calls ran.
    size_t runPending();

    // User-interface thread: serves calls until `done()` is true or `timeoutMs`
    // passes; returns `done()`. `done()` is looked at after every call and
    // whenever the worker thread has ended.
    bool serveUntil(const std::function<bool()>& done, unsigned timeoutMs);

    // Called, from the thread that queues a call, each time one is queued.
    void setWakeup(std::function<void()> wake);

    // For the worker thread to call once it has ended: wakes serveUntil and
    // calls the wake-up function. It may be called after the queue is gone.
    std::function<void()> workerEnded() const;

    // Stops carrying calls; see above.
    void close();

    bool onUiThread() const { return std::this_thread::get_id() == uiThread_; }

  private:
    struct Core;
    class CarriedView;

    std::shared_ptr<Core> core_;
    std::unique_ptr<CarriedView> view_;
    std::thread::id uiThread_;
    std::function<void()> readPublished_;  // user-interface thread only
};

}  // namespace morvane
