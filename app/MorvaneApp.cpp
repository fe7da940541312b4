#include "app/MorvaneApp.h"

#include <QSettings>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/AppIcon.h"
#include "app/AppResources.h"
#include "app/DesktopMedia.h"
#include "app/MorvaneDlg.h"
#include "app/StopSignals.h"
#include "app/WindowSettings.h"
#include "texts/ProgramTexts.h"

namespace morvane {

namespace {

// While QApplication starts. Qt ends the program with a fatal message, an
// abort, when no platform plugin can start, which without a display is every
// one; the user is told that in one line instead. Qt's warnings on the way
// there (each plugin that failed) are held back, and passed on when the
// start succeeded.
struct StartWatch {
    std::string program;
    QtMessageHandler previous = nullptr;
    struct Held {
        QtMsgType type;
        QByteArray category;
        QString text;
    };
    std::vector<Held> held;
};
StartWatch& startWatch() {
    static StartWatch watch;
    return watch;
}

void watchStart(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        std::fputs(noDisplayText(startWatch().program).c_str(), stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    startWatch().held.push_back({type, QByteArray(context.category), text});
}

}  // namespace

CMorvaneApp::StartGuard::StartGuard(const std::string& program) {
    startWatch().program = program;
    startWatch().held.clear();
    startWatch().previous = qInstallMessageHandler(watchStart);
}

void CMorvaneApp::StartGuard::release() {
    StartWatch& watch = startWatch();
    qInstallMessageHandler(watch.previous);
    for (const StartWatch::Held& message : watch.held) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        watch.previous(message.type, context, message.text);
    }
    watch.held.clear();
}

CMorvaneApp::CMorvaneApp(int& argc, char** argv)
    : startGuard_(commandLineProgramName(argc, argv)), app_(argc, argv), argc_(argc), argv_(argv) {
    startGuard_.release();
    QApplication::setApplicationName(QStringLiteral(MORVANE_PRODUCT_NAME));
    QApplication::setApplicationVersion(QStringLiteral(MORVANE_VERSION_TEXT));
    QApplication::setWindowIcon(appIcon());
}

int CMorvaneApp::run(UsbLayer& usb, AudioFile& file, BoardWatch* boards,
                     const std::vector<std::string>& filesToOpen) {
    CMorvaneDlg window(usb, file);
    const std::unique_ptr<QSettings> kept = userSettings();
    window.applySettings(readWindowSettings(*kept, startWatch().program));
    if (boards != nullptr) {
        window.watchBoards(*boards);
    }
    attachDesktopMedia(window);
    closeOnStopSignals(window);
    if (!filesToOpen.empty()) {
        // Once the window is up, so its message boxes have an owner to show over.
        QMetaObject::invokeMethod(
            &window, [&window, filesToOpen] { window.openFromOutside(filesToOpen); },
            Qt::QueuedConnection);
    }
    window.exec();
    writeWindowSettings(*kept, window.settings());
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

WindowCommandLine CMorvaneApp::commandLine() const {
#ifdef _WIN32
    return commandLineOf(app_.arguments());  // Qt reads the wide command line
#else
    return parseWindowCommandLine(std::vector<std::string>(argv_ + 1, argv_ + argc_));
#endif
}

WindowCommandLine CMorvaneApp::commandLineOf(const QStringList& arguments) {
    std::vector<std::string> args;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        args.push_back(arguments.at(i).toStdString());
    }
    return parseWindowCommandLine(args);
}

}  // namespace morvane
