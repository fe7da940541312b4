#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace morvane {

// The streaming worker's thread. Nobody waits for a stream to end: the worker
// marks its own end, and the thread object is joined only once its function has
// returned (at the next start, or when the window goes).
class WorkerThread {
  public:
    WorkerThread() = default;
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Runs `fn` on a new thread at the highest priority the platform grants
    // this user. False when no thread could be created.
    bool start(std::function<void()> fn);

    // True once the thread's function has returned (or none was started).
    bool exited() const { return exited_->load(); }
    // The flag exited() reads for the thread started last, for whoever must
    // learn of its end once this object is out of its reach.
    std::shared_ptr<const std::atomic<bool>> exitFlag() const { return exited_; }

    // Run on the worker thread after its function has returned (set before
    // start()); the player's state wakes whoever waits for the stream's end.
    std::function<void()> onExited;

    // Acts out a system that cannot create another thread.
    bool refuseStartForTesting = false;

  private:
    std::thread thread_;
    std::shared_ptr<std::atomic<bool>> exited_ = std::make_shared<std::atomic<bool>>(true);
};

// Gives the calling thread the highest scheduling priority it may have; quietly
// keeps the current one when the system refuses.
void raiseCurrentThreadPriority();

// True when the calling thread runs at that priority.
bool currentThreadPriorityRaised();

// True when the system lets this user raise a thread's priority.
bool currentThreadMayRaisePriority();

}  // namespace morvane
