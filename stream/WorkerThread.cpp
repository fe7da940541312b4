#include "stream/WorkerThread.h"

#include <system_error>

namespace morvane {

WorkerThread::~WorkerThread() {
    if (!thread_.joinable()) {
        return;
    }
    if (exited()) {
        thread_.join();
    } else {
        // The program is ending during a stream that did not finish in time; the
        // thread keeps its own reference to the exit flag.
        thread_.detach();
    }
}

bool WorkerThread::start(std::function<void()> fn) {
    if (thread_.joinable()) {
        // Buttons stay disabled until the previous worker has done everything
        // but return, so this join is at most a moment.
        while (!exited()) {
            std::this_thread::yield();
        }
        thread_.join();
    }
    if (refuseStartForTesting) {
        return false;
    }
    auto exited = std::make_shared<std::atomic<bool>>(false);
    active_.store(true);
    try {
        thread_ = std::thread([fn = std::move(fn), exited, onExited = onExited] {
            raiseCurrentThreadPriority();
            fn();
            exited->store(true);
            if (onExited) {
                onExited();
            }
        });
    } catch (const std::system_error&) {
        active_.store(false);
        return false;
    }
    exited_ = exited;
    return true;
}

}  // namespace morvane
