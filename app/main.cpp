#include "app/MorvaneApp.h"
#include "device/BoardWatchLibusb.h"
#include "device/LibusbUsbLayer.h"
#include "wave/LocalAudioFile.h"

int main(int argc, char** argv) {
    morvane::CMorvaneApp app(argc, argv);
    morvane::LibusbUsbLayer usb;
    morvane::LocalAudioFile file;
    morvane::LibusbBoardWatch boards;
    return app.run(usb, file, &boards, app.fileFromCommandLine());
}
