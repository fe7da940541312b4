/*
 * Takes the desktop's general font from Qt, leaving its size as configured.
 */
#include <QFontDatabase>

#include "app/DialogUnits.h"

namespace morvane {

QFont dialogFont() {
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

}  // namespace morvane
