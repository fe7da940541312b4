#pragma once

#include <QString>

class QMimeData;

namespace morvane {

// The file a drag carries for Open File: the first local file among its URLs,
// in the platform's separators; empty when it carries none (text, a web link).
QString droppedFile(const QMimeData& data);

}  // namespace morvane
