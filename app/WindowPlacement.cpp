#include "app/WindowPlacement.h"

#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace morvane {

void centreFrame(QWidget& window, const QRect& area, const QRect& bounds) {
    (void)window.winId();  // makes the native window, which knows its frame
    const QMargins margins =
        window.windowHandle() ? window.windowHandle()->frameMargins() : QMargins();
    const QSize outer = window.size().grownBy(margins);
    const int left = std::max(bounds.left(), area.left() + (area.width() - outer.width()) / 2);
    const int top = std::max(bounds.top(), area.top() + (area.height() - outer.height()) / 2);
    window.move(left, top);  // a window's position is that of its frame
}

}  // namespace morvane
