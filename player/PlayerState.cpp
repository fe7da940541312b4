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
    // Comes last, so that the cleared texts, the default coefficients and the first rate button
    // reach the controls together.
    state.view.storeToControls(state);
}

void PlayerState::readControls() {
    view.loadFromControls(*this);
}

void PlayerState::setProgressRange(int32_t min, int32_t max) {
    {
        std::lock_guard<std::mutex> lock(publishedMutex_);
        ++published_.rangeCount;
        published_.rangeMin = min;
        published_.rangeMax = max;
    }
    calls.published();
}

void PlayerState::showProgress(int32_t pos, uint32_t remainingSeconds, const StreamPlace& place) {
    {
        std::lock_guard<std::mutex> lock(publishedMutex_);
        ++published_.progressCount;
        published_.pos = pos;
        published_.remainingSeconds = remainingSeconds;
        published_.place = place;
    }
    // The user-interface thread is woken for it unless it does not draw it
    // (drawsProgress); a wake-up not yet served takes this one in
    // (UiCallQueue::published).
    calls.published(drawsProgress.load(std::memory_order_relaxed));
}

PlayerState::Published PlayerState::publishedNow() {
    std::lock_guard<std::mutex> lock(publishedMutex_);
    return published_;
}

void PlayerState::readPublished() {
    showPublished(publishedNow());
}

void PlayerState::showPublished(const Published& now) {
    if (now.rangeCount > shown_.rangeCount) {
        shown_.rangeCount = now.rangeCount;
        view.setProgressRange(now.rangeMin, now.rangeMax);
    }
    if (now.progressCount <= shown_.progressCount) {
        return;
    }
    shown_.progressCount = now.progressCount;
    // Told before the worker took the newest move: the place shown is where
    // that move goes, and the bar and the time stand with it, until the
    // worker tells where it went.
    if (now.place.moves != requests.movesAsked()) {
        return;
    }
    timeText = timeTextOfSeconds(now.remainingSeconds);
    showPlace(now.place);
    view.showProgress(now.pos, *this);
}

void PlayerState::showPlace(const StreamPlace& place) {
    const bool another = place.index != playing.runIndex;
    playing.runIndex = place.index;
    playing.positionMicros = place.micros;
    playing.moving = false;
    playing.lengthMicros = place.lengthMicros;
    playing.canSeek = place.lengthMicros > 0;
    if (another) {
        playbackChanged();
    }
}

void PlayerState::addPlaybackListener(std::function<void()> listener) {
    // Listeners are called in the order they were added and stay for the life of this state, so
    // what they capture must last as long.
    playbackListeners_.push_back(std::move(listener));
}

void PlayerState::playbackChanged() {
    // A listener must not add another from here: growing the vector would invalidate this loop's
    // iterators.
    for (const std::function<void()>& listener : playbackListeners_) {
        listener();
    }
}

void PlayerState::resetProgress() {
    calls.runAndWait([&] {
        view.setProgressPos(0);
        timeText = timeTextOfSeconds(wave.totalSeconds);
        view.storeToControls(*this);
    });
}

void PlayerState::restoreButtons() {
    // The stream gives the buttons back even when a call runs out of memory.
    struct Given {
        TransportRequests& requests;
        ~Given() { requests.buttonsGivenBack(); }
    } given{requests};
    calls.runAndWait([&] {
        playing.state = TransportMode::Stopped;
        playing.canSeek = false;
        playing.positionMicros = 0;
        playing.moving = false;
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
    // Fails in the same way as running out of memory while building the text would, so callers
    // meet one kind of exception.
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

// A call posted by the worker shows first what was published before it, so
// that what the window shows follows the stream's order: a file's last time
// before the next file is named.

void PlayerState::showRunFile(size_t index, RunFileShown shown) {
    calls.post([this, index, shown, before = publishedNow()] {
        showPublished(before);
        const std::string& path = pathAt(streamPaths, index);
        // The list first, so that those who hear of the change find its entry.
        view.showRunFile(index, path, shown);
        if (shown == RunFileShown::Plays) {
            playing.path = path;
            playbackChanged();
        }
    });
}

void PlayerState::showFileMessage(size_t index, const std::string& text) {
    calls.post([this, index, text, before = publishedNow()] {
        showPublished(before);
        view.showFileMessage(index, pathAt(streamPaths, index), text);
    });
}

void PlayerState::showWaitingForFile(bool waiting) {
    calls.post([this, waiting, before = publishedNow()] {
        showPublished(before);
        view.showWaitingForFile(waiting);
    });
}

}  // namespace morvane
