#pragma once

#include <QString>

class QWidget;

namespace morvane::test {

// The About item as the user finds it: on Windows in the window's system
// menu, elsewhere in its context menu.

// The item's text; empty when the window has no such item.
QString aboutItemText(QWidget& window);

// Chooses the item as a click would. On Windows the system command is posted
// to the window, so the box opens once the event loop runs.
void chooseAboutItem(QWidget& window);

}  // namespace morvane::test
