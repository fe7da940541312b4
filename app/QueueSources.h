#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace morvane {

// `names` in natural order, as people number tracks: "2 - x" before
// "10 - y", case aside.
QStringList sortedNaturally(QStringList names);

// The audio files directly in `folder` (WAVE and FLAC, by their names), in
// natural name order, with their folder.
QStringList folderAudioFiles(const QString& folder);

// The files of the list that `given` makes, in order: a file as it is, a
// folder's audio files, a playlist's entries. A playlist that cannot be read
// stands for itself, so that Open File's check names it with its cause.
std::vector<std::string> queuePathsOf(const QStringList& given);

}  // namespace morvane
