#include "app/OpenFileDialog.h"

#include <QDir>
#include <QFileDialog>

namespace morvane {

namespace {

QString filterOf(const std::string& name, const std::vector<std::string>& patterns) {
    QStringList spaced;
    for (const std::string& pattern : patterns) {
        spaced << QString::fromStdString(pattern);
    }
    // The name carries its own "(*.wav;*.dff)"; with the details hidden the
    // dialog shows the name alone and filters by the spaced list after it.
    return QString::fromStdString(name) + QStringLiteral(" (") + spaced.join(QLatin1Char(' ')) +
           QLatin1Char(')');
}

}  // namespace

QString nameFilterFor(const FileDialogOptions& offer) {
    QString filters = filterOf(offer.filterName, offer.patterns);
    if (!offer.secondFilterName.empty()) {
        filters += QStringLiteral(";;") + filterOf(offer.secondFilterName, offer.secondPatterns);
    }
    return filters;
}

std::vector<std::string> runOpenDialog(QWidget& parent, const FileDialogOptions& offer) {
    // The platform's dialog, with the user's places and recent folders. It
    // takes only files that exist; a name that does not still reaches Open
    // File from the command line.
    const QStringList chosen = QFileDialog::getOpenFileNames(
        &parent, QString(), QString::fromStdString(offer.folder), nameFilterFor(offer), nullptr,
        QFileDialog::HideNameFilterDetails);
    return pathsFromSelection(chosen);
}

std::vector<std::string> pathsFromSelection(const QStringList& selected) {
    std::vector<std::string> paths;
    for (const QString& each : selected) {
        if (!each.isEmpty()) {
            paths.push_back(QDir::toNativeSeparators(each).toStdString());
        }
    }
    return paths;
}

}  // namespace morvane
