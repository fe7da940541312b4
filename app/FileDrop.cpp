#include "app/FileDrop.h"

#include <QDir>
#include <QMimeData>
#include <QUrl>

namespace morvane {

QString droppedFile(const QMimeData& data) {
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile()) {
            return QDir::toNativeSeparators(url.toLocalFile());
        }
    }
    return QString();
}

}  // namespace morvane
