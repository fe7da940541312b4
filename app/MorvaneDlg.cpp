#include "app/MorvaneDlg.h"

#include <QDropEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/AboutDlg.h"
#include "app/AppIcon.h"
#include "app/AppResources.h"
#include "app/DialogUnits.h"
#include "app/FileDrop.h"
#include "app/ListCheck.h"
#include "app/QueueSources.h"
#include "app/SeekBar.h"
#include "app/SystemMenu.h"
#include "app/WindowPlacement.h"
#include "player/Commands.h"
#include "player/ListOpen.h"
#include "player/ListPaths.h"
#include "player/Transport.h"

namespace morvane {

CMorvaneDlg::CMorvaneDlg(UsbLayer& usb, AudioFile& file, QWidget* parent)
    : QDialog(parent),
      view_(*this, controls_),
      player_(std::make_unique<Player>(view_, usb, file)),
      calls_(player_->queue),
      state_(player_->state),
      playList_(state_),
      list_(*this, controls_, view_, playList_) {
    // Title bar with system menu and close box, no minimise or maximise box,
    // resizable frame; the controls keep their places when it is resized.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    setWindowTitle(QString::fromUtf8(kWindowCaption));
    setFont(dialogFont());
    controls_ = createMainControls(*this);
    list_.attach();

    // Worker calls queue up for this thread; a queued invocation on the window
    // runs them from the event loop. The worker's end comes the same way, and
    // then the board watch may look at the bus again. The queue stops calling
    // this before the window goes, and Qt drops an invocation still posted to
    // a window that has gone.
    calls_.setWakeup([this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                calls_.runPending();
                if (state_.workerThread.exited()) {
                    streamEnded();
                }
            },
            Qt::QueuedConnection);
    });

    connect(controls_.openFile, &QPushButton::clicked, this, [this] { openFromDialog(); });
    connect(controls_.play, &QPushButton::clicked, this, [this] { playClicked(); });
    connect(controls_.stop, &QPushButton::clicked, this, [this] { stop(state_); });
    wireTransport();

    wirePlayList();

    addAboutItem(*this, QString::fromUtf8(kAboutMenuText), [this] { showAbout(); });
    addMenuItem(*this, QString::fromUtf8(kSettleMenuText), IDM_SETTLE,
                [this] { chooseSettleTime(); });
    setWindowIcon(appIcon());

    // A file dropped anywhere on the window is opened, also over an edit
    // field, which otherwise takes a drop as text.
    setAcceptDrops(true);
    controls_.path->installEventFilter(this);
    for (QLineEdit* field : controls_.coef) {
        field->installEventFilter(this);
    }

    initialise(state_);
    controls_.openFile->setFocus();
}

CMorvaneDlg::~CMorvaneDlg() {
    if (boardWatch_ != nullptr) {
        boardWatch_->setListener({});
    }
    endStream();
    calls_.close();
    if (state_.workerThread.exited()) {
        // Start-up left the board open; let it go with the window.
        state_.link.closeDevice();
        return;
    }
    // The close gave up on the worker, at the board's stop request or after
    // it. It goes on using the player's state and the call queue (whose
    // calls no longer reach the window) until it ends, and nothing here
    // learns when: both are left to it and never freed. The program is
    // ending (CMorvaneApp::run). Kept on a list rather than dropped, so that
    // a leak checker sees them held on purpose.
    static Player* kept = nullptr;
    player_->nextKept = kept;
    kept = player_.release();
}

void CMorvaneDlg::wirePlayList() {
    // The list hears of each file of its stream; it starts each stream with
    // the board watch held off the bus.
    view_.setRunListener(
        {[this](size_t index, RunFileShown shown) {
             if (shown == RunFileShown::Plays) {
                 playList_.filePlays(index);
                 // The path field shows the file playing, not the run's first.
                 if (const std::optional<size_t> entry = playList_.list().playing()) {
                     view_.showPathPlaying(playList_.list()[*entry].path);
                 }
             } else {
                 playList_.fileLeftOut(index);
             }
         },
         [this](size_t index, const std::string& text) { playList_.fileNote(index, text); },
         [this](size_t index, const std::string& text, bool damaged) {
             playList_.fileVerdict(index, text, damaged);
             // A list of several keeps it on the row and sums them up at its end.
             return playList_.list().size() > 1;
         }});
    playList_.oneFileAsPlay = true;
    playList_.checkFiles = [this](const std::vector<ListPath>& paths) {
        return checkJoiningFiles(*this, state_.file, paths, playList_.selectedRate());
    };
    state_.addPlaybackListener([this] {
        list_.showStatus();
        if (playback(state_).state == TransportMode::Stopped && view_.showPathPlaying({})) {
            view_.storeToControls(state_);  // the file Play will play again
        }
    });
    // Stopped, the row made current is what Play plays: Open File loads it,
    // and the path field and the time show it.
    list_.onCurrentRow([this](size_t row) {
        if (openFileAvailable(state_) && playList_.list().loaded() != row &&
            row < playList_.list().size() && playList_.list()[row].passes) {
            playList_.list().setLoaded(loadFile(state_, playList_.list()[row].path)
                                           ? std::optional<size_t>(row)
                                           : std::nullopt);
        }
    });
    playList_.beforePlay = [this] {
        if (boardWatch_ != nullptr) {
            boardWatch_->pause();
        }
    };
    connect(controls_.playList, &QListView::doubleClicked, this,
            [this](const QModelIndex& index) { playListFrom(size_t(index.row())); });
    controls_.playList->installEventFilter(this);
}

void CMorvaneDlg::wireTransport() {
    connect(controls_.pause, &QPushButton::clicked, this, [this] { togglePause(state_); });
    new SeekBar(*controls_.progress, [this](double fraction) {
        seekTo(state_, uint64_t(fraction * double(playback(state_).lengthMicros)));
    });
    // While a stream runs: out of a text field, Space pauses and resumes and
    // the arrows seek. A text field keeps them for its own (Qt lets it
    // override a shortcut), and without a stream a focused button has Space.
    const struct {
        Qt::Key key;
        std::function<void()> act;
    } keys[] = {
        {Qt::Key_Space, [this] { togglePause(state_); }},
        {Qt::Key_Left, [this] { seekBy(state_, -kShortSeekMicros); }},
        {Qt::Key_Right, [this] { seekBy(state_, kShortSeekMicros); }},
    };
    std::vector<QShortcut*> shortcuts;
    for (const auto& k : keys) {
        auto* shortcut = new QShortcut(QKeySequence(k.key), this);
        shortcut->setEnabled(false);
        connect(shortcut, &QShortcut::activated, this, k.act);
        shortcuts.push_back(shortcut);
    }
    state_.addPlaybackListener([this, shortcuts] {
        const bool running = playback(state_).state != TransportMode::Stopped;
        for (QShortcut* shortcut : shortcuts) {
            shortcut->setEnabled(running);
        }
    });
}

void CMorvaneDlg::showAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CMorvaneDlg::chooseSettleTime() {
    bool ok = false;
    const int ms = QInputDialog::getInt(this, QString::fromUtf8(kSettleCaption),
                                        QString::fromUtf8(kSettleLabel), int(state_.settleMillis),
                                        0, int(kSettleMillisMax), 100, &ok);
    if (ok) {
        state_.settleMillis = unsigned(ms);  // from the next stream on
    }
}

void CMorvaneDlg::applySettings(const WindowSettings& settings) {
    view_.setStartFolder(settings.lastFolder);
    state_.settleMillis = std::min(settings.settleMillis, kSettleMillisMax);
    if (settings.size.isValid()) {
        // A size left on a larger screen would put the list and the status
        // line out of sight on this one.
        const QSize room = screen()->availableGeometry().size();
        resize(settings.size.boundedTo(room).expandedTo(minimumSize()));
    }
}

WindowSettings CMorvaneDlg::settings() const {
    return {view_.startFolder(), state_.settleMillis, size()};
}

bool CMorvaneDlg::openFromOutside(const QString& path) {
    return openFromOutside(QStringList{path});
}

bool CMorvaneDlg::openFromOutside(const QStringList& paths, bool append) {
    std::vector<std::string> local;
    for (const QString& path : paths) {
        local.push_back(localPathOf(path));
    }
    return openFromOutside(local, append);
}

bool CMorvaneDlg::openFromOutside(const std::vector<std::string>& paths, bool append) {
    if (!append && !openFileAvailable(state_)) {
        return false;
    }
    openList(playList_, listPathsOf(paths), append);
    return true;
}

void CMorvaneDlg::openFromDialog() {
    std::vector<std::string> chosen = view_.chooseFiles(FileDialogOptions{});
    if (chosen.empty()) {
        state_.fileReady = false;
        view_.clearNotice();
        view_.enable(Button::Play, false);
        return;
    }
    sortNaturally(chosen);  // "2 - x" before "10 - y", whatever the dialog's order
    openList(playList_, listPathsOf(chosen), false);
}

void CMorvaneDlg::watchBoards(BoardWatch& watch) {
    boardWatch_ = &watch;
    // Called on the watch's thread; the label is set from this window's
    // event loop, and not at all once the window has gone.
    watch.setListener([this](const std::string& status) {
        QMetaObject::invokeMethod(
            this, [this, text = QString::fromStdString(status)] { boardStatusChanged(text); },
            Qt::QueuedConnection);
    });
}

void CMorvaneDlg::boardStatusChanged(const QString& text) {
    view_.showBoardStatus(text);
    // A board plugged in after Open File, or one back after it was pulled
    // between streams, is told the loaded file's rate, and Play comes on.
    if (text == QString::fromUtf8(kMsgNoBoardAttached)) {
        boardMissed_ = true;
    } else if (boardMissed_ || state_.boardRefused) {
        boardMissed_ = false;
        boardAppeared(state_);
    }
}

void CMorvaneDlg::playClicked() {
    if (playList_.list().size() > 1) {
        // From the file the path field and the time show: the one Open File
        // loaded, which follows the row the user makes current; else from
        // the row selected, else from the start.
        playListFrom(playList_.list().loaded().value_or(list_.currentRow().value_or(0)));
        return;
    }
    // While a stream runs the watch does not even list the bus; the worker's
    // end lets it look again (the queue's wake-up above).
    if (boardWatch_ != nullptr) {
        boardWatch_->pause();
    }
    play(state_);
    if (boardWatch_ != nullptr && state_.workerThread.exited()) {
        boardWatch_->resume();  // no stream was started
    }
}

void CMorvaneDlg::playListFrom(size_t index) {
    playList_.playFrom(index);
    if (boardWatch_ != nullptr && state_.workerThread.exited()) {
        boardWatch_->resume();  // no stream was started
    }
}

void CMorvaneDlg::streamEnded() {
    if (boardWatch_ != nullptr) {
        boardWatch_->resume();
    }
    // The list may start its next stream (with the watch held off again); what the last one said
    // stays on the status line meanwhile. Taken once: the end of one stream may be served more than
    // once.
    const StreamEnd end = state_.requests.takeEnd();
    view_.keepNotice(true);
    const bool listed = playList_.listStreaming();
    const ListPlayer::GoesOn on = playList_.streamEnded(end);
    if (on.runTooSmall) {
        view_.showMessage(kMsgRunTooSmall);
    }
    if (on.from) {
        playList_.playFrom(*on.from);
    } else if (listed && state_.workerThread.exited() && end == StreamEnd::PlayedOut) {
        // The list has played: the status line sums it up.
        if (const std::optional<std::string> summary = playList_.summaryText()) {
            view_.showNotice(*summary);
        }
    }
    view_.keepNotice(false);
    if (!on.runTooSmall && end == StreamEnd::FileTooSmall) {
        sayFileTooSmall();
        done(QDialog::Rejected);
    }
}

bool CMorvaneDlg::handleFileDrag(QDropEvent& event) {
    const std::vector<std::string> paths = droppedFiles(*event.mimeData());
    if (paths.empty()) {
        return false;
    }
    // With Shift the files go at the end of the list, also while it plays.
    const bool append = event.modifiers().testFlag(Qt::ShiftModifier);
    if (!append && !openFileAvailable(state_)) {
        event.ignore();  // refused while a stream runs
        return true;
    }
    event.acceptProposedAction();
    if (event.type() == QEvent::Drop) {
        // Once the drop has returned: a message box of Open File must not
        // hold up the program the file was dragged from.
        QMetaObject::invokeMethod(
            this, [this, paths, append] { openFromOutside(paths, append); }, Qt::QueuedConnection);
    }
    return true;
}

void CMorvaneDlg::dragEnterEvent(QDragEnterEvent* event) {
    if (!handleFileDrag(*event)) {
        event->ignore();
    }
}

void CMorvaneDlg::dragMoveEvent(QDragMoveEvent* event) {
    if (!handleFileDrag(*event)) {
        event->ignore();
    }
}

void CMorvaneDlg::dropEvent(QDropEvent* event) {
    if (!handleFileDrag(*event)) {
        event->ignore();
    }
}

bool CMorvaneDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == controls_.playList && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        removeFromList(playList_, list_.selectedRows());
        return true;
    }
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return handleFileDrag(*static_cast<QDropEvent*>(event));
        default:
            return QDialog::eventFilter(watched, event);
    }
}

void CMorvaneDlg::accept() {
    state_.view.loadFromControls(state_);
    QDialog::accept();
}

void CMorvaneDlg::done(int result) {
    endStream();
    QDialog::done(result);
}

void CMorvaneDlg::setVisible(bool visible) {
    // A position given before the first show (a move by the caller) stands.
    if (visible && !placed_ && !testAttribute(Qt::WA_Moved)) {
        centreOnScreen();
    }
    placed_ = placed_ || visible;
    QDialog::setVisible(visible);
}

void CMorvaneDlg::centreOnScreen() {
    const QRect work = screen()->availableGeometry();
    centreFrame(*this, work, work);
}

void CMorvaneDlg::endStream() {
    if (gaveUp_) {
        return;
    }
    // The list goes no further: the window is closing.
    playList_.forgetStream();
    if (!state_.workerThread.exited()) {
        view_.dropMessages();
        stop(state_);
        // Serve the worker's window calls while waiting, or it would wait for us.
        if (!calls_.serveUntil([this] { return state_.workerThread.exited(); },
                               kWindowCloseWaitMs)) {
            // The worker is stuck at the board, its stop request under way
            // (StreamTimeouts.h); its later window calls return without
            // touching the controls. A second close does not wait again.
            calls_.close();
            gaveUp_ = true;
            return;
        }
    }
    fileWasTooSmall();  // said even when the window was closing anyway
}

bool CMorvaneDlg::fileWasTooSmall() {
    if (state_.requests.takeEnd() != StreamEnd::FileTooSmall) {
        return false;
    }
    sayFileTooSmall();
    return true;
}

void CMorvaneDlg::sayFileTooSmall() {
    std::fputs(kMsgFileTooSmall, stdout);
    std::fflush(stdout);
}

void CMorvaneDlg::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool enter =
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && mods == Qt::NoModifier;
    if (!enter) {
        QDialog::keyPressEvent(event);  // Escape rejects
        return;
    }
    // Enter clicks a focused push button, and in the list plays from its
    // file; anywhere else it closes the window.
    if (focusWidget() == controls_.playList) {
        if (const std::optional<size_t> row = list_.currentRow()) {
            playListFrom(*row);
        }
        return;
    }
    if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
        if (button->isEnabled()) {
            button->click();
        }
        return;
    }
    accept();
}

void CMorvaneDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    followWindowSize(*this, *controls_.boardStatus);
}

bool CMorvaneDlg::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    if (isAboutCommand(eventType, message)) {
        showAbout();
        *result = 0;
        return true;
    }
    if (isMenuCommand(eventType, message, IDM_SETTLE)) {
        chooseSettleTime();
        *result = 0;
        return true;
    }
    return QDialog::nativeEvent(eventType, message, result);
}

}  // namespace morvane
