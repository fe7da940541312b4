#include "app/MorvaneDlg.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <mutex>

#include "app/AboutDlg.h"
#include "app/AppIcon.h"
#include "app/AppResources.h"
#include "app/DialogUnits.h"
#include "app/SystemMenu.h"
#include "app/WindowPlacement.h"
#include "player/Commands.h"

namespace morvane {

// What the worker's wake-up call posts to. The window clears it under the lock
// before it goes, so a late worker never posts to a destroyed window.
struct CMorvaneDlg::WakeTarget {
    std::mutex mutex;
    CMorvaneDlg* window = nullptr;
};

CMorvaneDlg::CMorvaneDlg(UsbLayer& usb, AudioFile& file, QWidget* parent)
    : QDialog(parent),
      wakeTarget_(std::make_shared<WakeTarget>()),
      view_(*this, controls_),
      marshal_(view_, queue_),
      state_(marshal_, usb, file) {
    // Title bar with system menu and close box, no minimise or maximise box,
    // resizable frame; the controls keep their places when it is resized.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    setWindowTitle(QStringLiteral("Morvane"));
    setFont(dialogFont());
    controls_ = createMainControls(*this);

    // Worker calls queue up for this thread; a queued invocation on the window
    // runs them from the event loop.
    wakeTarget_->window = this;
    queue_.setWakeup([target = wakeTarget_] {
        std::lock_guard<std::mutex> lock(target->mutex);
        if (CMorvaneDlg* window = target->window) {
            QMetaObject::invokeMethod(
                window, [window] { window->queue_.runPending(); }, Qt::QueuedConnection);
        }
    });

    // The worker's end wakes a close that waits for it.
    state_.workerThread.onExited = [target = wakeTarget_] {
        std::lock_guard<std::mutex> lock(target->mutex);
        if (CMorvaneDlg* window = target->window) {
            window->queue_.poke();
        }
    };

    connect(controls_.openFile, &QPushButton::clicked, this, [this] { openFile(state_); });
    connect(controls_.play, &QPushButton::clicked, this, [this] { play(state_); });
    connect(controls_.stop, &QPushButton::clicked, this, [this] { stop(state_); });

    addAboutItem(*this, QStringLiteral(MORVANE_ABOUT_MENU_TEXT), [this] { showAbout(); });
    setWindowIcon(appIcon());

    initialise(state_);
    controls_.openFile->setFocus();
}

CMorvaneDlg::~CMorvaneDlg() {
    endStream();
    {
        std::lock_guard<std::mutex> lock(wakeTarget_->mutex);
        wakeTarget_->window = nullptr;
    }
    if (state_.workerThread.exited()) {
        // Start-up left the board open; let it go with the window.
        state_.link.closeDevice();
    }
    queue_.close();
}

void CMorvaneDlg::showAbout() {
    CAboutDlg about(this);
    about.exec();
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
    if (state_.workerThread.exited()) {
        return;
    }
    view_.dropMessages();
    stop(state_);
    // Serve the worker's window calls while waiting, or it would wait for us.
    if (!queue_.serveUntil([this] { return state_.workerThread.exited(); }, kCloseWaitMs)) {
        // The worker is stuck at the board; its later window calls return
        // without touching the controls.
        queue_.close();
    }
}

void CMorvaneDlg::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool enter =
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && mods == Qt::NoModifier;
    if (!enter) {
        QDialog::keyPressEvent(event);  // Escape rejects
        return;
    }
    // Enter clicks a focused push button; anywhere else it closes the window.
    if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
        if (button->isEnabled()) {
            button->click();
        }
        return;
    }
    accept();
}

bool CMorvaneDlg::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    if (isAboutCommand(eventType, message)) {
        showAbout();
        *result = 0;
        return true;
    }
    return QDialog::nativeEvent(eventType, message, result);
}

}  // namespace morvane
