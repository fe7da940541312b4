#pragma once

#include <QRect>

class QWidget;

namespace morvane {

// Moves `window` so that its frame, title bar included, is centred on `area`;
// a frame larger than that keeps its title bar and left edge inside `bounds`.
// Qt's own placement of a dialog guesses the frame (40 pixels of title bar)
// and so puts the window above the centre, its title bar off the top at large
// scales. The frame is known once the native window exists: on Windows from
// the window's style; where a window manager draws it, only after the first
// show, and until then it counts as none, so the title bar still starts
// inside `bounds`.
void centreFrame(QWidget& window, const QRect& area, const QRect& bounds);

}  // namespace morvane
