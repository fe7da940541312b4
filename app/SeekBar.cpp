/*
 * Filters the progress bar's mouse events and turns left-button presses and drags into seek
 * fractions.
 */
#include "app/SeekBar.h"

#include <QMouseEvent>
#include <QProgressBar>
#include <algorithm>

namespace morvane {

SeekBar::SeekBar(QProgressBar& bar, std::function<void(double)> seek)
    : QObject(&bar), bar_(bar), seek_(std::move(seek)) {
    bar.installEventFilter(this);
}

bool SeekBar::eventFilter(QObject* watched, QEvent* event) {
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool drag = event->type() == QEvent::MouseMove;
    if (watched != &bar_ || (!press && !drag)) {
        return QObject::eventFilter(watched, event);
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // A move event names no button of its own, so a drag is told by the buttons held.
    if ((press && mouse->button() != Qt::LeftButton) ||
        (drag && !(mouse->buttons() & Qt::LeftButton))) {
        return false;
    }
    const int width = std::max(1, bar_.width());
    // On a bar 200 wide, x = 50 gives 0.25; a drag out to 250 gives 1.
    seek_(std::clamp(mouse->position().x() / width, 0.0, 1.0));
    return true;
}

}  // namespace morvane
