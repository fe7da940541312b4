/*
 * Drives the player from a plain thread that plays the part of the UI thread and sleeps until its
 * call queue has work. Callers on other threads reach the player's state through blocking calls on
 * that queue, while the probe samples the stream worker's costs whenever the worker calls the
 * view.
 */
#include "bench/BenchRig.h"

#include <chrono>

#include "bench/Platform.h"
#include "player/Commands.h"

namespace morvane::bench {

// Each worker call overwrites the last sample, so the figures left at the end are those of its
// final call.
void ProbeView::note() {
    if (queue_.onUiThread()) {
        return;
    }
    if (!named_.exchange(true)) {
        nameCurrentThread("stream-worker");
    }
    workerCpuNs_.store(currentThreadCpuNs());
    workerWaits_.store(currentThreadWaits());
    lastWorkerCallNs_.store(wallNs());
}

BenchRig::BenchRig() {
    ui_ = std::thread([this] {
        nameCurrentThread("bench-ui");
        queue_ = std::make_unique<UiCallQueue>(screen);
        queue_->setWakeup([this] {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                pending_ = true;
            }
            wake_.notify_one();
        });
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ready_ = true;
        }
        wake_.notify_all();
        serve();
    });
    {
        // The new thread creates the queue, so nothing here may touch it before ready_ is set.
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return ready_; });
    }
    probe_ = std::make_unique<ProbeView>(queue_->view(), *queue_);
    state_ = std::make_unique<PlayerState>(*queue_, *probe_, board, file);
    onUi([this] { initialise(*state_); });
}

BenchRig::~BenchRig() {
    // Stopping needs the queue served, so it comes before quit_.
    if (!state_->workerThread.exited()) {
        onUi([this] { stop(*state_); });
        waitForStreamEnd(10000);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    ui_.join();
    state_.reset();
}

void BenchRig::serve() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return pending_ || quit_; });
            // Pending calls win over quitting, so a wakeup already noted is still served.
            if (!pending_ && quit_) {
                return;
            }
            // Cleared before the calls run: one posted meanwhile sets it again and gets another
            // round.
            pending_ = false;
        }
        queue_->runPending();
    }
}

void BenchRig::onUi(const std::function<void()>& fn) {
    queue_->runAndWait(fn);
}

void BenchRig::openFile(const std::string& path) {
    onUi([&] {
        screen.fileAnswers.push_back(path);
        morvane::openFile(*state_);
    });
}

bool BenchRig::opensForPlay(const std::string& path) {
    openFile(path);
    bool playable = false;
    onUi([&] { playable = screen.enabled[Button::Play] && screen.messages.empty(); });
    return playable;
}

int64_t BenchRig::play() {
    int64_t started = 0;
    onUi([&] {
        // Read on the UI thread, so the time spent getting there is not counted.
        started = wallNs();
        morvane::play(*state_);
    });
    return started;
}

bool BenchRig::waitForStreamEnd(unsigned timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!state_->workerThread.exited()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

int64_t BenchRig::uiCpuNs() {
    return threadCpuNs(ui_);
}

int64_t BenchRig::uiWaits() {
    int64_t waits = 0;
    // The count is of the calling thread, hence the trip through the queue.
    onUi([&] { waits = currentThreadWaits(); });
    return waits;
}

}  // namespace morvane::bench
