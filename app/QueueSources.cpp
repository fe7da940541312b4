/*
 * Converts between Qt's strings and the byte strings that sortNaturally() and listPathsOf() take,
 * and leaves the sorting and expanding to them.
 */
#include "app/QueueSources.h"

#include <QDir>
#include <QFile>

namespace morvane {

QStringList sortedNaturally(const QStringList& names) {
    std::vector<std::string> bytes;
    bytes.reserve(static_cast<size_t>(names.size()));
    for (const QString& name : names) {
        bytes.push_back(name.toStdString());
    }
    sortNaturally(bytes);
    QStringList out;
    for (const std::string& name : bytes) {
        out << QString::fromStdString(name);
    }
    return out;
}

std::string localPathOf(const QString& path) {
#ifdef _WIN32
    return QDir::toNativeSeparators(path).toStdString();  // the file layer takes UTF-8
#else
    return QFile::encodeName(path).toStdString();
#endif
}

std::vector<ListPath> queuePathsOf(const QStringList& given) {
    std::vector<std::string> paths;
    for (const QString& path : given) {
        paths.push_back(localPathOf(path));
    }
    // All paths go over in one call, in the order given, so the result covers the whole set.
    return listPathsOf(paths);
}

}  // namespace morvane
