#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>

#include "app/StopSignals.h"
#include "base/StopSignals_posix.h"

namespace morvane {

namespace {

// A signal handler may only write to a descriptor: the byte wakes the event
// loop through the pipe's other end.
int signalPipe[2] = {-1, -1};

extern "C" void onStopSignal(int /*signal*/) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a request; nothing is lost by dropping this one.
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
    errno = saved;
}

// A box or dialog open over the window holds the event loop in its own: it
// is rejected first, or the window's close would wait for its answer.
void closeWithItsDialogs(QWidget& window) {
    for (int left = 16; left > 0; --left) {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || dialog == &window) {
            break;
        }
        dialog->reject();
    }
    window.close();
}

}  // namespace

void closeOnStopSignals(QWidget& window) {
    if (signalPipe[0] < 0) {
        if (pipe(signalPipe) != 0) {
            return;  // the signals keep their default action
        }
        for (int end : signalPipe) {
            fcntl(end, F_SETFD, FD_CLOEXEC);
            fcntl(end, F_SETFL, O_NONBLOCK);
        }
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char bytes[16];
        while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        closeWithItsDialogs(window);
    });
    handleStopSignals(onStopSignal);
}

}  // namespace morvane
