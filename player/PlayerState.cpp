#include "player/PlayerState.h"

#include <algorithm>
#include <new>

#include "base/AllocationFault.h"
#include "player/CoefficientText.h"
#include "player/TimeText.h"
#include "texts/Texts.h"

namespace morvane {

void initialise(PlayerState& state) {
    state.path.clear();
    state.timeText.clear();
    // A board that is there is held from the start; the first command reopens it.
    state.link.openDevice();
    state.view.enable(Button::Play, false);
    state.view.enable(Button::Stop, false);
    std::copy(kDefaultCoefficientTexts.begin(), kDefaultCoefficientTexts.end(),
              state.coefText.begin());
    state.rateIndex = 0;
    state.view.storeToControls(state);
}

void PlayerState::readControls() {
    view.loadFromControls(*this);
}

void PlayerState::setProgressRange(int32_t min, int32_t max) {
    view.setProgressRange(min, max);
}

void PlayerState::showProgress(int32_t pos, uint32_t remainingSeconds) {
    timeText = timeTextOfSeconds(remainingSeconds);
    view.showProgress(pos, *this);
}

void PlayerState::showProgressAt(int32_t pos, uint32_t remainingSeconds, const StreamPlace& place) {
    timeText = timeTextOfSeconds(remainingSeconds);
    calls.runAndWait([&] {
        const bool another = place.index != playing.runIndex;
        playing.runIndex = place.index;
        // A move not yet made shows where it goes, not where the board was.
        if (!moves.movePending()) {
            playing.positionMicros = place.micros;
        }
        playing.lengthMicros = place.lengthMicros;
        playing.canSeek = place.lengthMicros > 0;
        if (another) {
            playbackChanged();
        }
        view.showProgress(pos, *this);
    });
}

void PlayerState::addPlaybackListener(std::function<void()> listener) {
    playbackListeners_.push_back(std::move(listener));
}

void PlayerState::playbackChanged() {
    for (const std::function<void()>& listener : playbackListeners_) {
        listener();
    }
}

void PlayerState::resetProgress() {
    view.setProgressPos(0);
    timeText = timeTextOfSeconds(wave.totalSeconds);
    view.storeToControls(*this);
}

void PlayerState::restoreButtons() {
    // The stream gives the buttons back even when a call runs out of memory.
    struct Given {
        std::atomic<bool>& streaming;
        ~Given() { streaming.store(false); }
    } given{streaming};
    calls.runAndWait([&] {
        playing.state = PlaybackState::Stopped;
        playing.canSeek = false;
        playing.positionMicros = 0;
        playbackChanged();
    });
    view.enable(Button::OpenFile, true);
    view.enable(Button::Play, true);
    view.enable(Button::Stop, false);
}

void PlayerState::showMessage(const std::string& text) {
    view.showMessage(text);
}

void PlayerState::showNotice(const std::string& text) {
    view.showNotice(text);
}

void PlayerState::showVerdict(size_t index, const std::string& text, bool damaged) {
    view.showFileVerdict(index, text, damaged);
}

void PlayerState::showReadError(uint32_t cause) {
    if (allocationFails("message text")) {
        throw std::bad_alloc();
    }
    view.showMessage(formatMessage(kMsgCantReadFile, path, cause));
}

namespace {

const std::string& pathAt(const std::vector<std::string>& paths, size_t index) {
    static const std::string none;
    return index < paths.size() ? paths[index] : none;
}

}  // namespace

void PlayerState::showRunFile(size_t index, RunFileShown shown) {
    const std::string& path = pathAt(streamPaths, index);
    // The list first, so that those who hear of the change find its entry.
    view.showRunFile(index, path, shown);
    if (shown == RunFileShown::Plays) {
        calls.runAndWait([&] {
            playing.path = path;
            playbackChanged();
        });
    }
}

void PlayerState::showFileMessage(size_t index, const std::string& text) {
    view.showFileMessage(index, pathAt(streamPaths, index), text);
}

void PlayerState::showWaitingForFile(bool waiting) {
    view.showWaitingForFile(waiting);
}

}  // namespace morvane
