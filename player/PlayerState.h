#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "player/Playback.h"
#include "player/PlayerView.h"
#include "player/UiCallQueue.h"
#include "stream/StreamHost.h"
#include "stream/StreamWorker.h"
#include "stream/WorkerThread.h"
#include "wave/AudioFile.h"
#include "wave/WaveInfo.h"

namespace morvane {

// The longest settle time that may be set, in ms.
inline constexpr unsigned kSettleMillisMax = 5000;

// Everything the commands and the streaming worker share. One per window; it
// lives as long as the window. The bound control values come first, so the
// view can copy them in and out as one record; the part the worker sees is
// the StreamHost, whose window calls the state makes through `view`.
struct PlayerState final : ControlValues, StreamHost {
    // The commands and the worker reach the window through `window`'s view,
    // and the worker thread's end wakes whoever serves `window`.
    PlayerState(UiCallQueue& window, UsbLayer& usb, AudioFile& file)
        : PlayerState(window, window.view(), usb, file) {}
    // The same with `view` in front of the queue's own: a view that passes
    // every call on to window.view(), e.g. to watch them.
    PlayerState(UiCallQueue& window, PlayerView& view, UsbLayer& usb, AudioFile& file)
        : StreamHost(usb), view(view), file(file), calls(window) {
        workerThread.onExited = window.workerEnded();
        window.setPublishedReader([this] { readPublished(); });
    }

    PlayerView& view;
    // The file layer: Open File checks the chosen file through it, and each
    // Play reads through a file object of its own made from it.
    AudioFile& file;
    WaveInfo wave;  // the last Open File's figures
    // The stream's files in order, set by Play before its worker starts and
    // left alone until the next Play: the worker names them by their place.
    std::vector<std::string> streamPaths;
    // Silence sent after each stream's start request, before its audio, for
    // a board that mutes or clicks for a moment when its rate changes.
    unsigned settleMillis = 0;
    // The last Open File or Play that asked for the board could not have it.
    bool boardRefused = false;
    // The file of the last Open File passed its checks: once a board is
    // there, Play may stream it.
    bool fileReady = false;
    WorkerThread workerThread;
    // The stream as the transport controls show it (Transport.h): read and
    // written on the user-interface thread only.
    Playback playing;
    // Called on the user-interface thread when `playing` has changed: a
    // stream started or ended, a pause, a resume, a move, another file. The
    // position's steady advance calls none.
    void addPlaybackListener(std::function<void()> listener);
    void playbackChanged();
    // Whether the front end draws the stream's progress as it goes: when not
    // (a terminal program writing to a file), the worker's position wakes
    // nothing, and is read whenever the user-interface thread next serves.
    std::atomic<bool> drawsProgress{true};

    // StreamHost
    void readControls() override;
    void setProgressRange(int32_t min, int32_t max) override;
    void showProgress(int32_t pos, uint32_t remainingSeconds, const StreamPlace& place) override;
    void resetProgress() override;
    void restoreButtons() override;
    void showMessage(const std::string& text) override;
    void showNotice(const std::string& text) override;
    void showVerdict(size_t index, const std::string& text, bool damaged) override;
    void showReadError(uint32_t cause) override;
    void showRunFile(size_t index, RunFileShown shown) override;
    void showFileMessage(size_t index, const std::string& text) override;
    void showWaitingForFile(bool waiting) override;

  private:
    // What the worker publishes while the board plays, for the user-interface
    // thread to show when it next can: the newest of each, never a backlog.
    // Each part counts its publications, so that a part is shown once.
    struct Published {
        uint64_t rangeCount = 0;
        int32_t rangeMin = 0;
        int32_t rangeMax = 0;
        uint64_t progressCount = 0;
        int32_t pos = 0;
        uint32_t remainingSeconds = 0;
        StreamPlace place;
    };
    // Worker: the published state now, for a call posted after it.
    Published publishedNow();
    // User-interface thread: shows what was published.
    void readPublished();
    // User-interface thread: shows what `now` has that is not shown yet.
    void showPublished(const Published& now);
    void showPlace(const StreamPlace& place);

    UiCallQueue& calls;  // to update `playing` on the user-interface thread
    std::vector<std::function<void()>> playbackListeners_;
    std::mutex publishedMutex_;
    Published published_;
    Published shown_;  // the user-interface thread's: the counts shown
};

// Start-up defaults; opens board 0 at once.
void initialise(PlayerState& state);

}  // namespace morvane
