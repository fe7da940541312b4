#include "app/FileDrop.h"

#include <QDir>
#include <QMimeData>
#include <QUrl>

namespace morvane {

std::vector<std::string> droppedFiles(const QMimeData& data) {
    std::vector<std::string> files;
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile()) {
            continue;
        }
#ifdef _WIN32
        files.push_back(QDir::toNativeSeparators(url.toLocalFile()).toStdString());
#else
        // The URL's escapes are the name's bytes; Qt's text of it would
        // replace those that are not UTF-8.
        files.push_back(
            QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString());
#endif
    }
    return files;
}

}  // namespace morvane
