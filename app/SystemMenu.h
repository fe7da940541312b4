#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class QWidget;

namespace morvane {

// The About item of a window. On Windows it is appended, after a separator, to
// the window's system menu with command id IDM_ABOUTBOX, and the window passes
// its native messages to isAboutCommand. Elsewhere it goes into the window's
// context menu and calls `showAbout` itself.
void addAboutItem(QWidget& window, const QString& text, std::function<void()> showAbout);

// True for a native message that is the system menu's About command.
bool isAboutCommand(const QByteArray& eventType, void* message);

// Another item of the menu that holds About, after it: on Windows with the
// system-menu command id `command` (a multiple of 16, which the window
// passes to isMenuCommand); elsewhere it calls `act` itself.
void addMenuItem(QWidget& window, const QString& text, unsigned command, std::function<void()> act);
bool isMenuCommand(const QByteArray& eventType, void* message, unsigned command);

}  // namespace morvane
