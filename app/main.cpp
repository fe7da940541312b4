#include "app/MorvaneApp.h"
#include "device/LibusbUsbLayer.h"
#include "wave/LocalAudioFile.h"

int main(int argc, char** argv) {
    morvane::CMorvaneApp app(argc, argv);
    morvane::LibusbUsbLayer usb;
    morvane::LocalAudioFile file;
    return app.run(usb, file);
}
