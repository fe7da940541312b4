#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>

namespace morvane::test {

// Runs `act` on the next modal dialog to appear, from inside its own event
// loop. If `act` leaves the dialog open (a failed check returned early), it is
// rejected so the test does not hang. A watch that sees no dialog goes with the
// application.
inline void whenModalShows(std::function<void(QDialog&)> act) {
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act)] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        act(*dialog);
        if (dialog->isVisible()) {
            dialog->reject();
        }
    });
    timer->start();
}

}  // namespace morvane::test
