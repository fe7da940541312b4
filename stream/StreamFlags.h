#pragma once

#include <atomic>

namespace morvane {

// The Stop request, set on the user-interface thread (or by a signal) and
// read by the worker between blocks.
class StreamFlags {
  public:
    void startStream() { stop_.store(false); }
    void requestStop() { stop_.store(true); }
    bool stopRequested() const { return stop_.load(); }

  private:
    std::atomic<bool> stop_{false};
};

}  // namespace morvane
