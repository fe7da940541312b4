#include "app/DialogUnits.h"

namespace morvane {

// The logical font of dialog templates; Windows maps it to the system's
// current dialog face.
QFont dialogFont() {
    return QFont(QStringLiteral("MS Shell Dlg"), 8);
}

}  // namespace morvane
