#pragma once

#include <QApplication>

#include "device/UsbLayer.h"
#include "wave/AudioFile.h"

namespace morvane {

// The application: runs the main window modally and ends when it closes.
class CMorvaneApp {
  public:
    CMorvaneApp(int& argc, char** argv);

    // Shows the main window over `usb` and `file` and returns when it has been
    // closed; the result is the program's exit status.
    int run(UsbLayer& usb, AudioFile& file);

  private:
    QApplication app_;
};

}  // namespace morvane
