#include <QAction>
#include <QWidget>

#include "app/SystemMenu.h"

namespace morvane {

// Without a system menu to extend, the window's context menu carries the item.
void addAboutItem(QWidget& window, const QString& text, std::function<void()> showAbout) {
    if (text.isEmpty()) {
        return;
    }
    auto* about = new QAction(text, &window);
    QObject::connect(about, &QAction::triggered, &window,
                     [showAbout = std::move(showAbout)] { showAbout(); });
    window.setContextMenuPolicy(Qt::ActionsContextMenu);
    window.addAction(about);
}

bool isAboutCommand(const QByteArray& /*eventType*/, void* /*message*/) {
    return false;
}

void addMenuItem(QWidget& window, const QString& text, unsigned /*command*/,
                 std::function<void()> act) {
    auto* item = new QAction(text, &window);
    QObject::connect(item, &QAction::triggered, &window, [act = std::move(act)] { act(); });
    window.setContextMenuPolicy(Qt::ActionsContextMenu);
    window.addAction(item);
}

bool isMenuCommand(const QByteArray& /*eventType*/, void* /*message*/, unsigned /*command*/) {
    return false;
}

}  // namespace morvane
