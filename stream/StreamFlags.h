#pragma once

#include <atomic>
#include <cstdint>

namespace morvane {

// `running` and `stopRequested` in one byte that both threads see at once.
// Play sets the first and clears the second in a single store.
class StreamFlags {
  public:
    void startStream() { bits_.store(kRunning); }
    void requestStop() { bits_.fetch_or(kStopRequested); }
    void clearRunning() { bits_.fetch_and(static_cast<uint8_t>(~kRunning)); }
    bool running() const { return (bits_.load() & kRunning) != 0; }
    bool stopRequested() const { return (bits_.load() & kStopRequested) != 0; }

  private:
    static constexpr uint8_t kRunning = 1;
    static constexpr uint8_t kStopRequested = 2;
    std::atomic<uint8_t> bits_{0};
};

}  // namespace morvane
