#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "player/PlayerView.h"

class QWidget;

namespace morvane {

// The name filters as Qt's file dialog reads them, ";;" between: each the
// shown name, then the patterns separated by spaces in the last pair of
// parentheses.
QString nameFilterFor(const FileDialogOptions& offer);

// Open File's dialog over `parent`: the platform's own, with the one filter
// and several files allowed. What was chosen, as pathsFromSelection gives
// it; none when cancelled.
std::vector<std::string> runOpenDialog(QWidget& parent, const FileDialogOptions& offer);

// The files Open File takes from the dialog's selection: each one, in the
// dialog's order and the platform's separators. None when nothing was chosen.
std::vector<std::string> pathsFromSelection(const QStringList& selected);

}  // namespace morvane
