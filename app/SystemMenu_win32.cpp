/*
 * Appends items to the window's native system menu and recognises their commands among its
 * messages. The callbacks are ignored here, so a chosen item acts only where the window tests its
 * messages with isAboutCommand() or isMenuCommand().
 */
#include <windows.h>

#include <QWidget>

#include "app/AppResources.h"
#include "app/SystemMenu.h"

namespace morvane {

void addAboutItem(QWidget& window, const QString& text, std::function<void()> /*showAbout*/) {
    // FALSE asks for the window's own copy of the menu, which may be changed.
    HMENU menu = GetSystemMenu(reinterpret_cast<HWND>(window.winId()), FALSE);
    if (menu == nullptr || text.isEmpty()) {
        return;
    }
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, reinterpret_cast<LPCWSTR>(text.utf16()));
}

bool isAboutCommand(const QByteArray& eventType, void* message) {
    return isMenuCommand(eventType, message, IDM_ABOUTBOX);
}

void addMenuItem(QWidget& window, const QString& text, unsigned command,
                 std::function<void()> /*act*/) {
    HMENU menu = GetSystemMenu(reinterpret_cast<HWND>(window.winId()), FALSE);
    if (menu != nullptr) {
        AppendMenuW(menu, MF_STRING, command, reinterpret_cast<LPCWSTR>(text.utf16()));
    }
}

bool isMenuCommand(const QByteArray& eventType, void* message, unsigned command) {
    if (eventType != "windows_generic_MSG") {
        return false;
    }
    // Only this event type makes `message` a MSG. With the mask below, a wParam of 0x25 matches
    // command 0x20.
    const MSG* msg = static_cast<const MSG*>(message);
    // The low four bits of a system command are Windows' own.
    return msg->message == WM_SYSCOMMAND && (msg->wParam & 0xFFF0) == command;
}

}  // namespace morvane
