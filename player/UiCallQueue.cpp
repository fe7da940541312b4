#include "player/UiCallQueue.h"

#include <algorithm>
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

size_t UiCallQueue::runPending() {
    size_t ran = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!calls_.empty()) {
        Call* call = calls_.front();
        calls_.pop_front();
        lock.unlock();
        (*call->fn)();
        ++ran;
        lock.lock();
        call->done = true;
        // The caller is woken with the lock free, or it would wake only to
        // wait for the lock again: one more context switch for every call.
        lock.unlock();
        finished_.notify_all();
        lock.lock();
    }
    return ran;
}

bool UiCallQueue::serveUntil(const std::function<bool()>& done, unsigned timeoutMs) {
    using Clock = std::chrono::steady_clock;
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
        // `done()` may also turn true without a call (the worker returning);
        // whoever changes it pokes the queue. The time-out is only a fallback.
        std::unique_lock<std::mutex> lock(mutex_);
        posted_.wait_until(lock, std::min(now + std::chrono::milliseconds(50), deadline),
                           [&] { return !calls_.empty() || poked_; });
        poked_ = false;
    }
}

void UiCallQueue::poke() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        poked_ = true;
    }
    posted_.notify_all();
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
