#include "cli/PlayerProgram.h"

#include <cstdio>

#include "cli/Boards.h"
#include "cli/Console.h"
#include "cli/ConsoleView.h"
#include "cli/Options.h"
#include "cli/SignalStop.h"
#include "player/Commands.h"
#include "player/ConvertHint.h"
#include "player/MarshallingView.h"
#include "player/PlayerState.h"
#include "player/TimeText.h"
#include "player/UiCallQueue.h"
#include "wave/LocalAudioFile.h"
#include "wave/WaveHeaderReader.h"

#ifndef MORVANE_VERSION
#define MORVANE_VERSION "unknown"
#endif

namespace morvane::cli {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The rate button selected at start-up, before the user chooses one.
constexpr int kStartRateIndex = 0;

// What Open File would show and select for the file, from the same file layer
// and header reader, without the board.
int checkFile(const Options& options) {
    ConsoleView console(stderr, false);
    LocalAudioFile file;
    uint32_t cause = 0;
    if (!file.open(options.file, cause)) {
        console.showMessage(cantOpenFileMessage(options.file, cause));
        return kExitFailed;
    }
    WaveInfo wave;
    const WaveCheck check = WaveHeaderReader::read(file, wave);
    file.close();
    for (const std::string& message : check.messages) {
        console.showMessage(message);
    }
    if (const std::optional<std::string> hint = convertHint(check, options.file)) {
        console.showMessage(*hint);
    }

    // A file at one of the six rates selects its own; any other keeps the
    // button that was selected.
    const int fileRate = check.passedRiff ? rateIndexForHz(wave.sampleRate) : -1;
    const int rateIndex = fileRate >= 0 ? fileRate : options.rateIndex.value_or(kStartRateIndex);
    std::printf("sample rate: %u Hz\n", static_cast<unsigned>(wave.sampleRate));
    std::printf("rate: %s\n", kRateLabels[static_cast<size_t>(rateIndex)]);
    std::printf("play time: %s\n", timeTextOfSeconds(wave.totalSeconds).c_str());
    std::printf("data offset: %u\n", static_cast<unsigned>(wave.dataOffset));
    std::printf("data size: %llu\n", static_cast<unsigned long long>(wave.dataSize));
    return check.error ? kExitFailed : kExitOk;
}

int listBoards() {
    const std::vector<std::string> boards = describeAttachedBoards();
    if (boards.empty()) {
        ConsoleView(stderr, false).showMessage(kMsgNoDevice);
        return kExitFailed;
    }
    for (size_t i = 0; i < boards.size(); ++i) {
        std::printf("%zu: %s\n", i, boards[i].c_str());
    }
    return kExitOk;
}

// The window's life for one file: start-up, the user's choices, Open File,
// Play, and the stream served until the worker has ended.
int playFile(const Options& options) {
    const std::unique_ptr<Boards> boards = openBoards();
    UiCallQueue queue;  // this thread is the user-interface thread
    ConsoleView console(stderr, isTerminal(stderr));
    MarshallingView view(console, queue);
    LocalAudioFile file;
    PlayerState state(view, boards->usb(), file);
    // The loop below waits for the worker; its end wakes the loop at once.
    state.workerThread.onExited = [&queue] { queue.poke(); };

    initialise(state);
    if (options.rateIndex) {
        console.controls().rateIndex = *options.rateIndex;
    }
    if (options.coefText) {
        console.controls().coefText = *options.coefText;
    }

    console.answerFileDialog(options.file);
    openFile(state);
    if (!console.enabled(Button::Play)) {
        return kExitFailed;
    }

    installStopSignals();
    play(state);

    bool stopPressed = false;
    while (!state.workerThread.exited()) {
        queue.serveUntil(
            [&] { return state.workerThread.exited() || (!stopPressed && stopSignalled()); }, 1000);
        // A signal presses Stop once, while the button is there to press.
        if (!stopPressed && stopSignalled()) {
            stopPressed = true;
            if (console.enabled(Button::Stop)) {
                stop(state);
            }
        }
    }
    return console.messagesShown() > 0 ? kExitFailed : kExitOk;
}

}  // namespace

int runPlayerProgram(int argc, char** argv) {
    const std::string program = programName(argc, argv);
    Options options;
    std::string error;
    if (!parseOptions(commandLineArguments(argc, argv), options, error)) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program.c_str(),
                     error.c_str(), program.c_str());
        return kExitUsage;
    }
    switch (options.mode) {
        case Options::Mode::Help:
            std::fputs(usageText(program).c_str(), stdout);
            return kExitOk;
        case Options::Mode::Version:
            std::printf("%s (Morvane) %s\n", program.c_str(), MORVANE_VERSION);
            return kExitOk;
        case Options::Mode::Check:
            return checkFile(options);
        case Options::Mode::List:
            return listBoards();
        case Options::Mode::Play:
            break;
    }
    return playFile(options);
}

}  // namespace morvane::cli
