#include "player/UiCallQueue.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace morvane {

// What the threads share. Held by a shared pointer so that the function
// workerEnded() returns stays safe to call after the queue has gone.
struct UiCallQueue::Core {
    struct Call {
        std::function<void()> posted;               // a posted call's own
        const std::function<void()>* fn = nullptr;  // a waited call's, its caller's
        bool* done = nullptr;                       // the waited call's flag
    };

    // Asks the event loop for a serve, unless one asked for is still to
    // come. Called with the mutex held.
    void wakeOnce() {
        if (wake && !wakePending) {
            wakePending = true;
            wake();
        }
    }

    std::mutex mutex;
    std::condition_variable posted;    // a call was queued, or the worker ended
    std::condition_variable finished;  // a call has run
    std::deque<Call> calls;
    std::function<void()> wake;
    bool wakePending = false;       // woken, and not served since
    bool publishedChanged = false;  // since the reader last ran
    bool closed = false;
    bool workerEnded = false;
};

// The window's view with every call carried to the user-interface thread.
class UiCallQueue::CarriedView final : public PlayerView {
  public:
    CarriedView(PlayerView& inner, UiCallQueue& queue) : inner_(inner), queue_(queue) {}

    void showMessage(const std::string& text) override {
        queue_.runAndWait([&] { inner_.showMessage(text); });
    }
    void loadFromControls(ControlValues& values) override {
        queue_.runAndWait([&] { inner_.loadFromControls(values); });
    }
    void storeToControls(const ControlValues& values) override {
        queue_.runAndWait([&] { inner_.storeToControls(values); });
    }
    void enable(Button button, bool on) override {
        queue_.runAndWait([&] { inner_.enable(button, on); });
    }
    void setProgressRange(int32_t min, int32_t max) override {
        queue_.runAndWait([&] { inner_.setProgressRange(min, max); });
    }
    void setProgressPos(int32_t pos) override {
        queue_.runAndWait([&] { inner_.setProgressPos(pos); });
    }
    void showProgress(int32_t pos, const ControlValues& values) override {
        queue_.runAndWait([&] { inner_.showProgress(pos, values); });
    }
    void showNotice(const std::string& text) override {
        queue_.runAndWait([&] { inner_.showNotice(text); });
    }
    void showFormat(const std::string& text) override {
        queue_.runAndWait([&] { inner_.showFormat(text); });
    }
    void showDamage(const std::string& text) override {
        queue_.runAndWait([&] { inner_.showDamage(text); });
    }
    void showSignalPath(const std::string& text) override {
        queue_.runAndWait([&] { inner_.showSignalPath(text); });
    }
    void clearNotice() override {
        queue_.runAndWait([&] { inner_.clearNotice(); });
    }
    void showRunFile(size_t index, const std::string& path, RunFileShown shown) override {
        queue_.runAndWait([&] { inner_.showRunFile(index, path, shown); });
    }
    void showFileVerdict(size_t index, const std::string& text, bool damaged) override {
        queue_.runAndWait([&] { inner_.showFileVerdict(index, text, damaged); });
    }
    void showWaitingForFile(bool waiting) override {
        queue_.runAndWait([&] { inner_.showWaitingForFile(waiting); });
    }
    void showPaused(bool paused) override {
        queue_.runAndWait([&] { inner_.showPaused(paused); });
    }
    void showFileMessage(size_t index, const std::string& path, const std::string& text) override {
        queue_.runAndWait([&] { inner_.showFileMessage(index, path, text); });
    }
    std::vector<std::string> chooseFiles(const FileDialogOptions& options) override {
        std::vector<std::string> chosen;
        queue_.runAndWait([&] { chosen = inner_.chooseFiles(options); });
        return chosen;
    }
    std::optional<std::string> chooseFile(const FileDialogOptions& options) override {
        std::optional<std::string> chosen;
        queue_.runAndWait([&] { chosen = inner_.chooseFile(options); });
        return chosen;
    }

  private:
    PlayerView& inner_;
    UiCallQueue& queue_;
};

UiCallQueue::UiCallQueue(PlayerView& window)
    : core_(std::make_shared<Core>()),
      view_(std::make_unique<CarriedView>(window, *this)),
      uiThread_(std::this_thread::get_id()) {}

UiCallQueue::~UiCallQueue() {
    close();
}

PlayerView& UiCallQueue::view() {
    return *view_;
}

void UiCallQueue::runAndWait(const std::function<void()>& fn) {
    Core& c = *core_;
    if (onUiThread()) {
        bool closed;
        {
            std::lock_guard<std::mutex> lock(c.mutex);
            closed = c.closed;
        }
        if (!closed) {
            fn();
        }
        return;
    }
    bool done = false;
    std::unique_lock<std::mutex> lock(c.mutex);
    if (c.closed) {
        return;
    }
    Core::Call call;
    call.fn = &fn;
    call.done = &done;
    c.calls.push_back(std::move(call));
    // Under the lock, so that close() can promise the function is not called
    // once it has returned. It only posts a note to the event loop. A call
    // waited for always asks: there are few (a stream's start and end).
    if (c.wake) {
        c.wakePending = true;
        c.wake();
    }
    lock.unlock();
    c.posted.notify_all();
    lock.lock();
    c.finished.wait(lock, [&] { return done; });
}

void UiCallQueue::post(std::function<void()> fn) {
    Core& c = *core_;
    if (onUiThread()) {
        runAndWait(fn);
        return;
    }
    std::unique_lock<std::mutex> lock(c.mutex);
    if (c.closed) {
        return;
    }
    Core::Call call;
    call.posted = std::move(fn);
    c.calls.push_back(std::move(call));
    c.wakeOnce();
    lock.unlock();
    c.posted.notify_all();
}

void UiCallQueue::published(bool wake) {
    Core& c = *core_;
    std::unique_lock<std::mutex> lock(c.mutex);
    if (c.closed) {
        return;
    }
    c.publishedChanged = true;
    if (!wake) {
        return;  // read at the next serve, whatever brings it
    }
    c.wakeOnce();
    lock.unlock();
    c.posted.notify_all();
}

void UiCallQueue::setPublishedReader(std::function<void()> read) {
    readPublished_ = std::move(read);
}

size_t UiCallQueue::runPending() {
    Core& c = *core_;
    size_t ran = 0;
    std::unique_lock<std::mutex> lock(c.mutex);
    c.wakePending = false;
    for (;;) {
        // The published state is read after every posted call (each shows
        // what was published before it) and before a waited one: a stream's
        // last position before its end's reset.
        const bool waitedNext = !c.calls.empty() && c.calls.front().fn != nullptr;
        if (c.publishedChanged && (c.calls.empty() || waitedNext)) {
            c.publishedChanged = false;
            lock.unlock();
            if (readPublished_) {
                readPublished_();
            }
            lock.lock();
            continue;
        }
        if (c.calls.empty()) {
            break;
        }
        Core::Call call = std::move(c.calls.front());
        c.calls.pop_front();
        lock.unlock();
        if (call.fn != nullptr) {
            (*call.fn)();
        } else {
            call.posted();
        }
        ++ran;
        lock.lock();
        if (call.done != nullptr) {
            *call.done = true;
            // The caller is woken with the lock free, or it would wake only
            // to wait for the lock again: one more context switch a call.
            lock.unlock();
            c.finished.notify_all();
            lock.lock();
        }
    }
    return ran;
}

bool UiCallQueue::serveUntil(const std::function<bool()>& done, unsigned timeoutMs) {
    using Clock = std::chrono::steady_clock;
    Core& c = *core_;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        runPending();
        if (done()) {
            return true;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            return false;
        }
        // Woken by a call or the worker's end; the 50 ms bound only makes a
        // condition that turns true some other way be seen too.
        std::unique_lock<std::mutex> lock(c.mutex);
        c.posted.wait_until(lock, std::min(now + std::chrono::milliseconds(50), deadline), [&] {
            return !c.calls.empty() || c.publishedChanged || c.workerEnded;
        });
        c.workerEnded = false;
    }
}

void UiCallQueue::setWakeup(std::function<void()> wake) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->wake = std::move(wake);
}

std::function<void()> UiCallQueue::workerEnded() const {
    return [core = core_] {
        {
            std::lock_guard<std::mutex> lock(core->mutex);
            core->workerEnded = true;
            if (core->wake) {
                core->wake();
            }
        }
        core->posted.notify_all();
    };
}

void UiCallQueue::close() {
    Core& c = *core_;
    std::lock_guard<std::mutex> lock(c.mutex);
    c.closed = true;
    c.wake = nullptr;
    c.publishedChanged = false;
    for (Core::Call& call : c.calls) {
        if (call.done != nullptr) {
            *call.done = true;
        }
    }
    c.calls.clear();
    c.finished.notify_all();
}

}  // namespace morvane
