/*
 * Reads the About entry from the window's native system menu and chooses it by posting a system
 * command with the same id.
 */
#include <windows.h>

#include <QWidget>

#include "app/AppResources.h"
#include "tests/app/AboutItem.h"

namespace morvane::test {

QString aboutItemText(QWidget& window) {
    HMENU menu = GetSystemMenu(reinterpret_cast<HWND>(window.winId()), FALSE);
    wchar_t text[128] = {};
    // A length of 0 means no such item or no text.
    if (menu == nullptr || GetMenuStringW(menu, IDM_ABOUTBOX, text, 128, MF_BYCOMMAND) <= 0) {
        return {};
    }
    return QString::fromWCharArray(text);
}

void chooseAboutItem(QWidget& window) {
    PostMessageW(reinterpret_cast<HWND>(window.winId()), WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
}

}  // namespace morvane::test
