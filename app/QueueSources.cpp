#include "app/QueueSources.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>

#include "player/Playlist.h"

namespace morvane {

QStringList sortedNaturally(QStringList names) {
    // The C locale (LANG=C, a service's environment) collates by code point,
    // and numbers only in a language's rules: English's then.
    const QLocale locale =
        QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        return collator.compare(a, b) < 0;
    });
    return names;
}

QStringList folderAudioFiles(const QString& folder) {
    const QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral("*.wav"), QStringLiteral("*.flac")},
                                            QDir::Files | QDir::Readable);
    QStringList paths;
    for (const QString& name : sortedNaturally(names)) {
        paths << QDir::toNativeSeparators(dir.filePath(name));
    }
    return paths;
}

namespace {

void addPlaylist(const QString& path, std::vector<std::string>& out) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.push_back(path.toStdString());
        return;
    }
    const QByteArray bytes = file.readAll();
    const std::string playlist = path.toStdString();
    // A plain ".m3u" is in the system's 8-bit encoding; the paths go on in UTF-8.
    const std::string text = isUtf8PlaylistPath(playlist)
                                 ? bytes.toStdString()
                                 : QString::fromLocal8Bit(bytes).toStdString();
    for (const std::string& entry : playlistEntries(playlist, text)) {
        out.push_back(entry);
    }
}

}  // namespace

std::vector<std::string> queuePathsOf(const QStringList& given) {
    std::vector<std::string> out;
    for (const QString& path : given) {
        // A file's path stays as it was given (a command line's, a drop's):
        // Open File shows and checks that path.
        if (QFileInfo(path).isDir()) {
            for (const QString& file : folderAudioFiles(path)) {
                out.push_back(file.toStdString());
            }
        } else if (isPlaylistPath(path.toStdString())) {
            addPlaylist(QDir::toNativeSeparators(path), out);
        } else {
            out.push_back(path.toStdString());
        }
    }
    return out;
}

}  // namespace morvane
