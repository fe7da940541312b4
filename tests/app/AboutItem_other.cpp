/*
 * Finds the About entry among the window's own actions by its exact text, mnemonic ampersand
 * included, and triggers it directly.
 */
#include <QAction>
#include <QWidget>

#include "tests/app/AboutItem.h"

namespace morvane::test {

namespace {

QAction* aboutAction(QWidget& window) {
    // Only under this policy does Qt build the context menu from the window's actions.
    if (window.contextMenuPolicy() != Qt::ActionsContextMenu) {
        return nullptr;
    }
    for (QAction* action : window.actions()) {
        if (action->text() == QStringLiteral("&About Morvane...")) {
            return action;
        }
    }
    return nullptr;
}

}  // namespace

QString aboutItemText(QWidget& window) {
    QAction* item = aboutAction(window);
    return item != nullptr ? item->text() : QString();
}

void chooseAboutItem(QWidget& window) {
    if (QAction* item = aboutAction(window)) {
        item->trigger();
    }
}

}  // namespace morvane::test
