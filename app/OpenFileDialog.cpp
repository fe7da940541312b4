#include "app/OpenFileDialog.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace morvane {

QString nameFilterFor(const FileDialogOptions& offer) {
    QStringList patterns;
    for (const std::string& pattern : offer.patterns) {
        patterns << QString::fromStdString(pattern);
    }
    // The name carries its own "(*.wav;*.dff)"; with the details hidden the
    // dialog shows the name alone and filters by the spaced list after it.
    return QString::fromStdString(offer.filterName) + QStringLiteral(" (") +
           patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

void configureOpenDialog(QFileDialog& dialog, const FileDialogOptions& offer) {
    // Qt's own dialog everywhere: the platform dialogs cannot take several files
    // and a name that does not exist at the same time.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(offer.mustExist ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
    dialog.setNameFilter(nameFilterFor(offer));
    if (offer.multipleSelection) {
        for (const char* name : {"listView", "treeView"}) {
            if (auto* view = dialog.findChild<QAbstractItemView*>(QString::fromLatin1(name))) {
                view->setSelectionMode(QAbstractItemView::ExtendedSelection);
            }
        }
    }
}

QString pathFromSelection(const QStringList& selected) {
    if (selected.isEmpty()) {
        return QString();
    }
    if (selected.size() == 1) {
        return QDir::toNativeSeparators(selected.front());
    }
    return QDir::toNativeSeparators(QFileInfo(selected.front()).absolutePath());
}

}  // namespace morvane
