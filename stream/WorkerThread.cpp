#include "stream/WorkerThread.h"

#include <new>
#include <system_error>

#include "base/AllocationFault.h"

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
    try {
        if (allocationFails("worker thread")) {
            throw std::bad_alloc();
        }
        auto exited = std::make_shared<std::atomic<bool>>(false);
        thread_ = std::thread([fn = std::move(fn), exited, onExited = onExited] {
            raiseCurrentThreadPriority();
            // The stream handles its own failures; nothing may end the
            // process from here, and whoever waits must hear of the end.
            try {
                fn();
            } catch (...) {
            }
            exited->store(true);
            if (onExited) {
                onExited();
            }
        });
        exited_ = exited;
    } catch (const std::exception&) {
        // No thread (std::system_error) or no memory for its state.
        return false;
    }
    return true;
}

}  // namespace morvane
