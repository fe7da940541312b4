#include "app/WindowMediaControls.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <utility>

#include "app/MorvaneDlg.h"
#include "player/Commands.h"
#include "player/ListPlayer.h"
#include "player/PlayQueue.h"
#include "stream/StreamTiming.h"
#include "wave/AudioFormat.h"
#include "wave/FlacTitle.h"

namespace morvane {

WindowMediaControls::WindowMediaControls(CMorvaneDlg& window) : QObject(&window), window_(window) {
    // Titles are read as files join the list, once it has settled (a folder
    // adds its files one by one), and as Open File loads one; so the window
    // never opens a file at its turn, which the stream's reader holds.
    const auto listChanged = [this] {
        if (!learnSoon_) {
            learnSoon_ = true;
            QTimer::singleShot(0, this, [this] {
                learnSoon_ = false;
                learnListTitles();
                tellChanged();
            });
        }
    };
    QAbstractItemModel* rows = window.controls().playList->model();
    connect(rows, &QAbstractItemModel::modelReset, this, listChanged);
    connect(rows, &QAbstractItemModel::rowsInserted, this, listChanged);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, listChanged);
    connect(window.controls().path, &QLineEdit::textChanged, this, [this] {
        if (!streaming()) {
            learnTitle(window_.state().path);
            tellChanged();
        }
    });
    window.controls().play->installEventFilter(this);
}

bool WindowMediaControls::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        tellChanged();  // CanPlay
    }
    return QObject::eventFilter(watched, event);
}

void WindowMediaControls::tellChanged() {
    for (const std::function<void()>& changed : changed_) {
        changed();
    }
}

Playback WindowMediaControls::playback() const {
    return morvane::playback(window_.state());
}

bool WindowMediaControls::streaming() const {
    return playback().state != TransportMode::Stopped;
}

MediaTrack WindowMediaControls::track() {
    const Playback now = playback();
    const PlayerState& state = window_.state();
    MediaTrack track;
    const PlayList& list = window_.playList().list();
    std::optional<size_t> entry;
    if (now.state != TransportMode::Stopped) {
        track.path = now.path;
        track.lengthMicros = now.lengthMicros;
        entry = list.playing();
    } else if (window_.controls().play->isEnabled()) {
        // The file the last Open File loaded, as Play would stream it.
        track.path = state.path;
        track.lengthMicros = lengthMicrosOf(state.wave);
        entry = list.loaded();
    }
    if (!track.path.empty()) {
        track.title = titleOf(track.path);
    }
    if (entry && *entry < list.size()) {
        fromEntry(list[*entry], track);
    }
    return track;
}

void WindowMediaControls::fromEntry(const ListEntry& entry, MediaTrack& track) {
    track.id = entry.id;
    // Read when the entry joined the list: a track's from its sheet.
    const EntryTags& tags = entry.tags;
    if (!tags.title.empty() || entry.track) {
        track.title = entryName(entry);
    }
    track.artist = tags.performer;
    track.album = tags.album;
    track.trackNumber = tags.trackNumber;
    track.coverPath = tags.coverPath;
    if (entry.track && !streaming() && entry.wave.sampleRate > 0) {
        track.lengthMicros = entry.trackFrames() * 1000000 / entry.wave.sampleRate;
    }
}

std::string WindowMediaControls::titleOf(const std::string& path) {
    if (!streaming()) {
        learnTitle(path);
    }
    const auto known = titles_.find(path);
    return known != titles_.end() ? known->second : fileNameOf(path);
}

void WindowMediaControls::learnTitle(const std::string& path) {
    if (path.empty() || titles_.count(path) != 0) {
        return;
    }
    const std::unique_ptr<AudioFile> file = window_.state().file.another();
    uint32_t cause = 0;
    if (!file->open(path, cause)) {
        return;  // tried again when it is next loaded or listed
    }
    std::string title = fileNameOf(path);
    const DetectedFormat format = detectFormat(*file);
    if (format.format == AudioFormat::Flac) {
        if (std::optional<std::string> tag = readFlacTitle(*file, format.flacOffset)) {
            title = *tag;
        }
    }
    file->close();
    titles_[path] = title;
}

void WindowMediaControls::learnListTitles() {
    const PlayList& list = window_.playList().list();
    for (size_t i = 0; i < list.size(); ++i) {
        learnTitle(list[i].path);
    }
}

bool WindowMediaControls::canPlay() const {
    return streaming() || window_.controls().play->isEnabled();
}

bool WindowMediaControls::canGoNext() const {
    return window_.playList().canGoNext();
}

bool WindowMediaControls::canGoPrevious() const {
    return streaming();  // to the file's start at least
}

void WindowMediaControls::onPlaybackChanged(std::function<void()> changed) {
    changed_.push_back(changed);
    // The player's state may outlive these controls (a close that gave up on
    // the worker): the call is dropped once they have gone.
    window_.state().addPlaybackListener(
        [alive = QPointer<WindowMediaControls>(this), changed = std::move(changed)] {
            if (alive) {
                changed();
            }
        });
}

void WindowMediaControls::play() {
    if (playback().state == TransportMode::Paused) {
        resume(window_.state());
    } else if (!streaming() && window_.controls().play->isEnabled()) {
        window_.controls().play->click();
    }
}

void WindowMediaControls::pause() {
    if (playback().state == TransportMode::Playing) {
        morvane::pause(window_.state());
    }
}

void WindowMediaControls::playPause() {
    if (streaming()) {
        togglePause(window_.state());
    } else {
        play();
    }
}

void WindowMediaControls::stop() {
    if (window_.controls().stop->isEnabled()) {
        window_.controls().stop->click();
    }
}

void WindowMediaControls::next() {
    const auto at = static_cast<long long>(playback().runIndex);
    if (!queueStart_) {
        window_.playList().next();
    } else if (morvane::next(window_.state()) == Move::EndsStream) {
        queueStart_(at + 1);
    }
}

void WindowMediaControls::previous() {
    const auto at = static_cast<long long>(playback().runIndex);
    if (!queueStart_) {
        window_.playList().previous();
    } else if (morvane::previous(window_.state(), window_.playList().list().fileBeforeRun()) ==
               Move::EndsStream) {
        queueStart_(at - 1);
    }
}

void WindowMediaControls::seekBy(int64_t micros) {
    if (streaming()) {
        morvane::seekBy(window_.state(), micros);
    }
}

void WindowMediaControls::seekTo(uint64_t micros) {
    if (streaming()) {
        morvane::seekTo(window_.state(), micros);
    }
}

void WindowMediaControls::open(const std::string& path) {
    // As MPRIS asks, the file plays. A stream that runs is stopped first; its
    // worker's end is waited for from the event loop, and the file then
    // replaces the list, as a drop does while nothing plays. A later call
    // takes the place of one still waiting. A path with nothing there (a
    // stale or mistyped URI) has nothing to play in its place: the stream
    // goes on.
    if (!QFileInfo::exists(QString::fromStdString(path))) {
        return;
    }
    stop();
    const bool waiting = !pendingOpen_.isEmpty();
    pendingOpen_ = QString::fromStdString(path);
    if (!waiting) {
        openWhenStopped(kOpenWaitTries);
    }
}

void WindowMediaControls::openWhenStopped(int triesLeft) {
    const PlayerState& state = window_.state();
    if (!openFileAvailable(state) || !state.workerThread.exited()) {
        if (triesLeft > 0) {
            QTimer::singleShot(kOpenWaitStepMs, this,
                               [this, triesLeft] { openWhenStopped(triesLeft - 1); });
        } else {
            pendingOpen_.clear();  // a worker stuck at the board: the file is not opened
        }
        return;
    }
    const QString path = std::exchange(pendingOpen_, QString());
    if (window_.openFromOutside(path) && window_.controls().play->isEnabled()) {
        window_.controls().play->click();
    }
}

void WindowMediaControls::raise() {
    window_.show();
    window_.raise();
    window_.activateWindow();
}

void WindowMediaControls::quit() {
    // Quit means quit: a box still waiting for its OK is closed as by OK, or
    // the window would stay until someone pressed it.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget != &window_ && widget->isModal() && widget->isVisible()) {
            widget->close();
        }
    }
    window_.close();
}

}  // namespace morvane
