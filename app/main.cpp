#include "app/CommandLine.h"
#include "app/MorvaneApp.h"
#include "device/BoardWatchLibusb.h"
#include "device/LibusbUsbLayer.h"
#include "texts/ProgramTexts.h"
#include "wave/LocalAudioFile.h"

int main(int argc, char** argv) {
    // --help and --version are answered before Qt, which would open the
    // display, sees the command line.
    if (const std::optional<int> status = morvane::answerCommandLine(argc, argv)) {
        return *status;
    }
    const std::string program = morvane::commandLineProgramName(argc, argv);
    morvane::CMorvaneApp app(argc, argv);
    // Only Qt can tell its own options from others, so an unknown one is
    // refused once Qt has started: without a display, that it cannot start
    // is what the user hears first.
    const morvane::WindowCommandLine line = app.commandLine();
    if (!line.unknownOption.empty()) {
        morvane::showCommandLineError(program,
                                      morvane::windowOptionErrorText(program, line.unknownOption));
        return 2;
    }
    morvane::LibusbUsbLayer usb;
    morvane::LocalAudioFile file;
    morvane::LibusbBoardWatch boards;
    return app.run(usb, file, &boards, line.files);
}
