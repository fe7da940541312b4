#include "app/MorvaneApp.h"

#include <cstdio>
#include <cstdlib>

#include "app/AppIcon.h"
#include "app/AppResources.h"
#include "app/MorvaneDlg.h"

namespace morvane {

CMorvaneApp::CMorvaneApp(int& argc, char** argv) : app_(argc, argv) {
    QApplication::setApplicationName(QStringLiteral(MORVANE_PRODUCT_NAME));
    QApplication::setApplicationVersion(QStringLiteral(MORVANE_VERSION_TEXT));
    QApplication::setWindowIcon(appIcon());
}

int CMorvaneApp::run(UsbLayer& usb, AudioFile& file, BoardWatch* boards,
                     const QString& fileToOpen) {
    CMorvaneDlg window(usb, file);
    if (boards != nullptr) {
        window.watchBoards(*boards);
    }
    if (!fileToOpen.isEmpty()) {
        // Once the window is up, so its message boxes have an owner to show over.
        QMetaObject::invokeMethod(
            &window, [&window, fileToOpen] { window.openFromOutside(fileToOpen); },
            Qt::QueuedConnection);
    }
    window.exec();
    if (!window.state().workerThread.exited()) {
        // The close gave up on a stream's worker held at the board's stop
        // request. It uses the board and the file until it ends, and both
        // belong to the caller: the program ends here, with nothing destroyed
        // under the worker. The system releases the board with the process.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(0);
    }
    return 0;
}

QString CMorvaneApp::fileFromArguments(const QStringList& arguments) {
    // One file is opened; further names are ignored, as a drop of several
    // files takes the first. "--" before it lets a name begin with a dash.
    const qsizetype first = arguments.size() > 1 && arguments.at(1) == QLatin1String("--") ? 2 : 1;
    return arguments.size() > first ? arguments.at(first) : QString();
}

}  // namespace morvane
