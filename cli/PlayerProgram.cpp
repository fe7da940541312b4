#include "cli/PlayerProgram.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/Boards.h"
#include "cli/Console.h"
#include "cli/ConsoleView.h"
#include "cli/Options.h"
#include "cli/SignalStop.h"
#include "player/Commands.h"
#include "player/ConvertHint.h"
#include "player/FieldText.h"
#include "player/MarshallingView.h"
#include "player/PlayerState.h"
#include "player/TimeText.h"
#include "player/UiCallQueue.h"
#include "stream/StreamTiming.h"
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

constexpr const char* kMsgNeedsSeekableFile =
    "Can't play %s: it is a pipe or another stream, and the player needs a file it can "
    "seek in. Save it to a file and give that file.";
constexpr const char* kMsgNoFormatChunk =
    "This file has no \"fmt \" chunk, so nothing says how its samples are laid out.";
constexpr const char* kMsgNoDataChunk =
    "This file has no \"data\" chunk: there is nothing to play.";

// "The data offset <offset> lies past the end of the file (<size> bytes)..."
std::string dataPastEndMessage(uint32_t offset, int64_t fileSize) {
    return "The data offset " + std::to_string(offset) + " lies past the end of the file (" +
           std::to_string(fileSize) + " bytes): a chunk's size runs beyond it.";
}

// What the "File is too small." rule of the stream's start sees in the file.
std::string tooSmallMessage(uint64_t bytesFromData, uint32_t blockSize) {
    return "File is too small. From the data offset on it holds " + std::to_string(bytesFromData) +
           " bytes, and Play needs more than " + std::to_string(RING_DEPTH - 1) + " blocks of " +
           std::to_string(blockSize) + " bytes.";
}

// Open File and Play seek in the file, to its header and then to its data; a
// pipe cannot go back, so its header would be read wrong or not at all. A
// file that cannot be opened is left to the command, which names the cause.
bool refuseUnseekable(const std::string& path, PlayerView& console) {
    LocalAudioFile probe;
    uint32_t cause = 0;
    if (!probe.open(path, cause) || probe.seek(0)) {
        return false;
    }
    console.showMessage(formatMessage(kMsgNeedsSeekableFile, path, 0));
    return true;
}

// Why Play would not stream a file that passed the header checks, or nothing.
// A file without its "fmt " or "data" chunk passes them: Open File then keeps
// the values of an earlier file, which a play of this file alone has not got.
// A chunk that runs past the end of the file ends the walk there, so the
// offset it reached is named rather than the "data" chunk it never found.
std::vector<std::string> unplayableReasons(const WaveCheck& check, const WaveInfo& wave,
                                           int64_t fileSize, int rateIndex) {
    std::vector<std::string> reasons;
    if (!check.sawFormat) {
        reasons.emplace_back(kMsgNoFormatChunk);
    }
    const uint32_t blockSize = blockSizeFor(rateIndex);
    if (fileSize >= 0 && uint64_t(wave.dataOffset) > uint64_t(fileSize)) {
        reasons.push_back(dataPastEndMessage(wave.dataOffset, fileSize));
    } else if (!check.sawData) {
        reasons.emplace_back(kMsgNoDataChunk);
    } else if (fileTooSmall(fileSize, wave.dataOffset, blockSize)) {
        reasons.push_back(tooSmallMessage(uint64_t(fileSize) - wave.dataOffset, blockSize));
    }
    return reasons;
}

// What Open File would show and select for the file, from the same file layer
// and header reader, without the board; and whether Play would stream it.
int checkFile(const Options& options) {
    ConsoleView console(stderr, false);
    if (fieldLength(options.file) > kPathLimit) {
        console.showMessage(pathTooLongMessage());
        return kExitFailed;
    }
    if (refuseUnseekable(options.file, console)) {
        return kExitFailed;
    }
    LocalAudioFile file;
    uint32_t cause = 0;
    if (!file.open(options.file, cause)) {
        console.showMessage(cantOpenFileMessage(options.file, cause));
        return kExitFailed;
    }
    WaveInfo wave;
    const WaveCheck check = WaveHeaderReader::read(file, wave);
    const int64_t fileSize = file.size();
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
    if (check.error) {
        return kExitFailed;
    }
    // The header's own messages say enough for a file that fails them; the
    // reasons below are for a file that passes them and still cannot play.
    const std::vector<std::string> reasons = unplayableReasons(check, wave, fileSize, rateIndex);
    for (const std::string& reason : reasons) {
        console.showMessage(reason);
    }
    return reasons.empty() ? kExitOk : kExitFailed;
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
    ConsoleView console(stderr, isTerminal(stderr));
    // A path too long for the field is Open File's to refuse, before any open.
    if (fieldLength(options.file) <= kPathLimit && refuseUnseekable(options.file, console)) {
        return kExitFailed;
    }
    const std::unique_ptr<Boards> boards = openBoards();
    UiCallQueue queue;  // this thread is the user-interface thread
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

// Output that could not be written is a failure, as in every tool whose output
// is read by others: a full disk must not leave a cut listing and status 0.
int withOutputWritten(const std::string& program, int status) {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) {
        return status;
    }
    const int error = errno;
    std::fprintf(stderr, "%s: write error on standard output%s%s\n", program.c_str(),
                 error != 0 ? ": " : "", error != 0 ? std::strerror(error) : "");
    return kExitFailed;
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
            return withOutputWritten(program, kExitOk);
        case Options::Mode::Version:
            std::printf("%s (Morvane) %s\n", program.c_str(), MORVANE_VERSION);
            return withOutputWritten(program, kExitOk);
        case Options::Mode::Check:
            return withOutputWritten(program, checkFile(options));
        case Options::Mode::List:
            return withOutputWritten(program, listBoards());
        case Options::Mode::Play:
            break;
    }
    if (options.coefText) {
        for (const std::string& warning : coefficientWarnings(*options.coefText)) {
            std::fprintf(stderr, "%s: warning: %s\n", program.c_str(), warning.c_str());
        }
    }
    return playFile(options);
}

}  // namespace morvane::cli
