#pragma once

#include <QStringList>

class QMimeData;

namespace morvane {

// The files a drag carries for Open File: its local files and folders, in
// order and in the platform's separators; none when it carries no file
// (text, a web link).
QStringList droppedFiles(const QMimeData& data);

}  // namespace morvane
