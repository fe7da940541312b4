/*
 * Lets another thread drive a view that belongs to the user-interface thread: an override wraps
 * its arguments in a closure, the queue runs it there, and the caller stays blocked until it is
 * done. That wait is what allows the closures to capture arguments and results by reference.
 */
#pragma once

#include "player/PlayerView.h"
#include "player/UiCallQueue.h"

namespace morvane {

// A PlayerView that may be called from any thread: each call is carried out by
// `inner` on the user-interface thread through `queue`, and waited for.
class MarshallingView final : public PlayerView {
  public:
    // Both references are kept, not owned, so the view and the queue must outlive this object.
    MarshallingView(PlayerView& inner, UiCallQueue& queue) : inner_(inner), queue_(queue) {}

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
    std::optional<std::string> chooseFile(const FileDialogOptions& options) override {
        // Filled by the closure and read only after the wait; it stays empty when the inner view
        // returns no choice.
        std::optional<std::string> chosen;
        queue_.runAndWait([&] { chosen = inner_.chooseFile(options); });
        return chosen;
    }

  private:
    PlayerView& inner_;
    UiCallQueue& queue_;
};

}  // namespace morvane
