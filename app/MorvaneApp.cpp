#include "app/MorvaneApp.h"

#include "app/AppIcon.h"
#include "app/AppResources.h"
#include "app/MorvaneDlg.h"

namespace morvane {

CMorvaneApp::CMorvaneApp(int& argc, char** argv) : app_(argc, argv) {
    QApplication::setApplicationName(QStringLiteral("Morvane"));
    QApplication::setApplicationVersion(QStringLiteral(MORVANE_FILE_VERSION_TEXT));
    QApplication::setWindowIcon(appIcon());
}

int CMorvaneApp::run(UsbLayer& usb, AudioFile& file) {
    CMorvaneDlg window(usb, file);
    window.exec();
    return 0;
}

}  // namespace morvane
