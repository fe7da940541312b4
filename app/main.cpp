#include "app/CommandLine.h"
#include "app/MorvaneApp.h"
#include "device/BoardWatchLibusb.h"
#include "device/LibusbUsbLayer.h"
#include "wave/LocalAudioFile.h"

int main(int argc, char** argv) {
    // --help and --version are answered before Qt, which would open the
    // display, sees the command line.
    if (const std::optional<int> status = morvane::answerCommandLine(argc, argv)) {
        return *status;
    }
    morvane::CMorvaneApp app(argc, argv);
    morvane::LibusbUsbLayer usb;
    morvane::LocalAudioFile file;
    morvane::LibusbBoardWatch boards;
    return app.run(usb, file, &boards, app.fileFromCommandLine());
}
