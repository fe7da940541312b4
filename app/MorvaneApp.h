#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>
#include <string>

#include "app/CommandLine.h"
#include "device/BoardWatch.h"
#include "device/UsbLayer.h"
#include "wave/AudioFile.h"

namespace morvane {

// The application: runs the main window modally and ends when it closes.
class CMorvaneApp {
  public:
    // A window system that cannot start (no display) ends the program here
    // with one line on standard error and status 1, where Qt would abort.
    CMorvaneApp(int& argc, char** argv);

    // Shows the main window over `usb` and `file` and returns when it has been
    // closed; the result is the program's exit status. A close that gave up
    // on a stream's worker ends the process at once instead, leaving `usb`
    // and `file` to the worker. With `boards` the window shows which board is
    // attached; with `filesToOpen` it starts with them taken as if chosen
    // in Open File (folders and playlists as when dropped).
    // `filesToOpen` are local paths as the system's bytes.
    int run(UsbLayer& usb, AudioFile& file, BoardWatch* boards = nullptr,
            const std::vector<std::string>& filesToOpen = {});

    // The command line once Qt has taken its own options out (`arguments`
    // with the program first, as QApplication::arguments() gives them): the
    // file named, "morvane FILE" (what a file manager's Open With runs) or
    // "morvane -- FILE", and an option neither Qt nor the window knows.
    static WindowCommandLine commandLineOf(const QStringList& arguments);
    // The arguments Qt left, as the system gave them: a file name that is
    // not UTF-8 keeps its bytes.
    WindowCommandLine commandLine() const;

  private:
    // Stands between Qt's start and its abort while app_ is made.
    struct StartGuard {
        explicit StartGuard(const std::string& program);
        void release();
    };

    StartGuard startGuard_;
    QApplication app_;
    int& argc_;  // Qt has taken its own options out of both
    char** argv_;
};

}  // namespace morvane
