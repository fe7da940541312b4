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

}  // namespace morvane
