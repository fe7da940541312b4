#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "doubles/ScriptedView.h"
#include "doubles/SimulatedBoard.h"
#include "player/PlayerState.h"
#include "player/UiCallQueue.h"
#include "wave/LocalAudioFile.h"

namespace morvane::bench {

// Passes every call on to the view behind it and, when the streaming worker
// reads the controls or switches a button, notes the worker thread's CPU time, its waits and the
// moment the call returned. The worker's last window calls switch the buttons
// at the very end of its stream, so the last note is the cost of the whole
// stream on that thread; the calls made for each block are passed on untouched,
// so the probe adds nothing to them.
class ProbeView final : public PlayerView {
  public:
    ProbeView(PlayerView& inner, const UiCallQueue& queue) : inner_(inner), queue_(queue) {}

    int64_t workerCpuNs() const { return workerCpuNs_.load(); }
    int64_t lastWorkerCallNs() const { return lastWorkerCallNs_.load(); }
    int64_t workerWaits() const { return workerWaits_.load(); }

    void showMessage(const std::string& text) override { inner_.showMessage(text); }
    void loadFromControls(ControlValues& values) override {
        inner_.loadFromControls(values);
        note();  // the worker's first call: names its thread for profilers
    }
    void storeToControls(const ControlValues& values) override { inner_.storeToControls(values); }
    void enable(Button button, bool on) override {
        inner_.enable(button, on);
        note();
    }
    void setProgressRange(int32_t min, int32_t max) override { inner_.setProgressRange(min, max); }
    void setProgressPos(int32_t pos) override { inner_.setProgressPos(pos); }
    void showProgress(int32_t pos, const ControlValues& values) override {
        inner_.showProgress(pos, values);
    }
    void showNotice(const std::string& text) override { inner_.showNotice(text); }
    void clearNotice() override { inner_.clearNotice(); }
    std::optional<std::string> chooseFile(const FileDialogOptions& options) override {
        return inner_.chooseFile(options);
    }

  private:
    void note();

    PlayerView& inner_;
    const UiCallQueue& queue_;
    std::atomic<int64_t> workerCpuNs_{0};
    std::atomic<int64_t> lastWorkerCallNs_{0};
    std::atomic<int64_t> workerWaits_{0};
    std::atomic<bool> named_{false};
};

// One player as the window runs it, on a simulated board and real files. It
// has a user-interface thread of its own that sleeps until a call is posted,
// as an event loop does, then carries it out: the worker's window calls through
// the queue's view, and the commands the benchmark posts with onUi().
class BenchRig {
  public:
    BenchRig();
    ~BenchRig();
    BenchRig(const BenchRig&) = delete;
    BenchRig& operator=(const BenchRig&) = delete;

    // Runs `fn` on the user-interface thread and returns when it has run.
    void onUi(const std::function<void()>& fn);

    // Open File with the dialog answering `path`, on the user-interface thread.
    void openFile(const std::string& path);
    // Open File on `path`: whether Play is available after it, with no
    // message shown.
    bool opensForPlay(const std::string& path);
    // Play on the user-interface thread; returns the wall time it started at.
    int64_t play();
    // Waits, from the calling thread, until the worker has returned.
    bool waitForStreamEnd(unsigned timeoutMs);

    // CPU time the user-interface thread has used so far, and the times it
    // has waited.
    int64_t uiCpuNs();
    int64_t uiWaits();

    SimulatedBoard board;
    test::ScriptedView screen;  // touched on the user-interface thread only
    LocalAudioFile file;

  private:
    void serve();

    std::mutex mutex_;
    std::condition_variable wake_;
    bool pending_ = false;
    bool quit_ = false;
    bool ready_ = false;
    std::unique_ptr<UiCallQueue> queue_;  // made on the user-interface thread
    std::thread ui_;
    std::unique_ptr<ProbeView> probe_;
    std::unique_ptr<PlayerState> state_;

  public:
    ProbeView& probe() { return *probe_; }
    PlayerState& state() { return *state_; }
};

}  // namespace morvane::bench
