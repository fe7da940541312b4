#include "app/AppIcon.h"

// The resources live in a static library; without this call the linker may
// drop them from the program.
static void initMorvaneResources() {
    Q_INIT_RESOURCE(morvane);
}

namespace morvane {

QIcon appIcon() {
    initMorvaneResources();
    QIcon icon;
    for (int size : {16, 32, 48, 256}) {
        icon.addFile(QStringLiteral(":/icons/morvane-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

}  // namespace morvane
