#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>

namespace morvane::test {

// Runs `act` on the next modal dialog of type `Dialog` to be active, from
// inside its own event loop. If `act` leaves the dialog open (a failed check
// returned early), it is rejected so the test does not hang. A watch that sees
// no dialog goes with the application.
template <typename T>
struct Named {  // keeps a parameter's type from deciding the template's
    using Type = T;
};

template <typename Dialog = QDialog>
void whenModalShows(std::function<void(typename Named<Dialog>::Type&)> act) {
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act = std::move(act)] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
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
