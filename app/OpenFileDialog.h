#pragma once

#include <QString>
#include <QStringList>

#include "player/PlayerView.h"

class QFileDialog;

namespace morvane {

// The name filter as Qt's file dialog reads it: the shown name, then the
// patterns separated by spaces in the last pair of parentheses.
QString nameFilterFor(const FileDialogOptions& offer);

// Sets up Qt's own file dialog for Open File: one filter, several files may be
// selected, and a typed name need not exist.
void configureOpenDialog(QFileDialog& dialog, const FileDialogOptions& offer);

// The path Open File takes from the dialog's selection: the one file, or the
// folder of several, in the platform's separators. Empty when nothing was chosen.
QString pathFromSelection(const QStringList& selected);

}  // namespace morvane
