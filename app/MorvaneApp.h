#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>

#include "device/BoardWatch.h"
#include "device/UsbLayer.h"
#include "wave/AudioFile.h"

namespace morvane {

// The application: runs the main window modally and ends when it closes.
class CMorvaneApp {
  public:
    CMorvaneApp(int& argc, char** argv);

    // Shows the main window over `usb` and `file` and returns when it has been
    // closed; the result is the program's exit status. A close that gave up
    // on a stream's worker ends the process at once instead, leaving `usb`
    // and `file` to the worker. With `boards` the window shows which board is
    // attached; with `fileToOpen` it starts with that file taken as if chosen
    // in Open File.
    int run(UsbLayer& usb, AudioFile& file, BoardWatch* boards = nullptr,
            const QString& fileToOpen = QString());

    // The file named on the command line, "morvane FILE" (what a file manager's
    // Open With runs) or "morvane -- FILE", once Qt has taken its own options
    // out; empty when none.
    static QString fileFromArguments(const QStringList& arguments);
    QString fileFromCommandLine() const { return fileFromArguments(app_.arguments()); }

  private:
    QApplication app_;
};

}  // namespace morvane
