#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "player/ListPaths.h"

namespace morvane {

// `names` in natural order, as people number tracks: "2 - x" before
// "10 - y", case aside.
QStringList sortedNaturally(const QStringList& names);

// A local path of Qt's as the system's bytes, which a name that is not
// UTF-8 keeps (QFile::encodeName).
std::string localPathOf(const QString& path);

// The files of the list that `given` makes, in order: a file as it is, a
// folder's audio files, a playlist's entries (listPathsOf).
std::vector<ListPath> queuePathsOf(const QStringList& given);

}  // namespace morvane
