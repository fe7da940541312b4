/*
 * Reduces a drag's URLs to local paths, skipping the rest; Qt's forward slashes become backslashes
 * on Windows.
 */
#include "app/FileDrop.h"

#include <QDir>
#include <QMimeData>
#include <QUrl>

namespace morvane {

QStringList droppedFiles(const QMimeData& data) {
    QStringList files;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile()) {
            files << QDir::toNativeSeparators(url.toLocalFile());
        }
    }
    return files;
}

}  // namespace morvane
