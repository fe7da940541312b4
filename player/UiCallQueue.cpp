#include "player/UiCallQueue.h"

#include <chrono>

namespace morvane {

void UiCallQueue::runAndWait(const std::function<void()>& fn) {
    if (onUiThread()) {
        bool closed;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closed = closed_;
        }
        if (!closed) {
            fn();
        }
        return;
    }
    Call call{&fn};
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) {
            return;
        }
        calls_.push_back(&call);
        wake = wake_;
    }
    posted_.notify_all();
    if (wake) {
        wake();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return call.done; });
}

void UiCallQueue::runPending() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!calls_.empty()) {
        Call* call = calls_.front();
        calls_.pop_front();
        lock.unlock();
        (*call->fn)();
        lock.lock();
        call->done = true;
        // The caller is woken with the lock free, or it would wake only to
        // wait for the lock again: one more context switch for every call.
        lock.unlock();
        finished_.notify_all();
        lock.lock();
    }
}

bool UiCallQueue::serveUntil(const std::function<bool()>& done, unsigned timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        runPending();
        if (done()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // `done()` may turn true without a call being posted (the worker
        // returning), so wake up now and then to look.
        std::unique_lock<std::mutex> lock(mutex_);
        posted_.wait_for(lock, std::chrono::milliseconds(5), [&] { return !calls_.empty(); });
    }
}

void UiCallQueue::setWakeup(std::function<void()> wake) {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_ = std::move(wake);
}

void UiCallQueue::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    for (Call* call : calls_) {
        call->done = true;
    }
    calls_.clear();
    finished_.notify_all();
}

}  // namespace morvane
