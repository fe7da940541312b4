#include "cli/PlayerProgram.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/Boards.h"
#include "cli/Console.h"
#include "cli/ConsoleView.h"
#include "cli/FileLayer.h"
#include "cli/Options.h"
#include "cli/SignalStop.h"
#include "cli/TerminalKeys.h"
#include "device/RateTable.h"
#include "player/AlbumEntries.h"
#include "player/Commands.h"
#include "player/FileCheck.h"
#include "player/ListPaths.h"
#include "player/ListPlayer.h"
#include "player/PlayQueue.h"
#include "player/PlayerState.h"
#include "player/SheetCheck.h"
#include "player/TimeText.h"
#include "player/Transport.h"
#include "player/UiCallQueue.h"
#include "stream/FormatReaders.h"
#include "stream/StreamTiming.h"
#include "stream/StreamWorker.h"
#include "texts/CommandLineTexts.h"
#include "texts/CueTexts.h"
#include "texts/ProgramTexts.h"
#include "wave/AudioFormat.h"
#include "wave/FlacDamageReport.h"
#include "wave/FlacDecoder.h"
#include "wave/FlacHeaderReader.h"
#include "wave/LocalAudioFile.h"

namespace morvane::cli {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The rate button selected at start-up, before the user chooses one.
constexpr int kStartRateIndex = 0;

// What the "File is too small." rule of the stream's start sees in the file.
std::string tooSmallMessage(uint64_t bytesFromData, uint32_t blockSize) {
    return tooSmallDetailText(bytesFromData, kRingDepth - 1, blockSize);
}

// "File is too small." as a message among the others, for a run of a
// longer list.
std::string tooSmallLine() {
    std::string line = kMsgFileTooSmall;
    while (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    return line;
}

// The rate button selected before each Open File.
int32_t selectedRate(const Options& options) {
    return options.rateIndex.value_or(kStartRateIndex);
}

// Names each file ahead of what is said about it, when there are several.
void nameFile(std::FILE* stream, size_t files, const std::string& path) {
    if (files > 1) {
        std::fputs(fileNameLine(path).c_str(), stream);
        std::fflush(stream);
    }
}

// What Open File would show and select for the file, without the board; and
// whether Play would stream it.
int checkOneFile(const Options& options, const std::string& path) {
    ConsoleView console(stderr, false);
    WaveInfo wave;
    LocalAudioFile file;
    const FileCheck c = checkFile(file, path, selectedRate(options), wave);
    file.close();
    for (const std::string& message : c.messages) {
        console.showMessage(message);
    }
    console.flush();  // on a terminal, before the figures on standard output
    // No figures for a file whose header gave none: a file that is not audio
    // at all would read as zeros.
    const bool figuresRead = c.flac ? !c.flacHeader.damaged : c.header.passedRiff;
    if (!c.opened || !figuresRead) {
        return kExitFailed;
    }
    // Read from STREAMINFO alone: what the file holds and, when the board
    // can take it, what the board gets.
    if (c.flac && c.formatRead) {
        const std::string format = c.flacHeader.error
                                       ? flacFileFormatText(wave.bitsPerSample, wave.sampleRate)
                                       : flacFormatText(wave.bitsPerSample, wave.sampleRate);
        std::printf("%s\n", format.c_str());
    }
    std::printf("sample rate: %u Hz\n", static_cast<unsigned>(wave.sampleRate));
    std::printf("rate: %s\n", kRates[static_cast<size_t>(c.rateIndex)].label);
    std::printf("play time: %s\n", timeTextOfSeconds(wave.totalSeconds).c_str());
    if (wave.flac) {
        // A FLAC file has no data chunk: where its stream begins (after a
        // tag), and the bytes the board gets from it, which STREAMINFO may
        // not know; nothing of the board for a file it cannot take.
        std::printf("FLAC stream offset: %u\n", static_cast<unsigned>(wave.dataOffset));
        if (!c.flacHeader.error) {
            const std::string size =
                wave.dataSize != 0 ? std::to_string(wave.dataSize) : std::string("unknown");
            std::printf("decoded size: %s\n", size.c_str());
        }
    } else {
        std::printf("data offset: %u\n", static_cast<unsigned>(wave.dataOffset));
        std::printf("data size: %llu\n", static_cast<unsigned long long>(wave.dataSize));
    }
    if (!c.passes()) {
        return kExitFailed;
    }
    // Play's own rule, at the start of the stream.
    const uint32_t blockSize = blockSizeFor(c.rateIndex);
    const std::optional<uint64_t> bytes = expectedBytesOf(wave, c.fileSize);
    if (tooSmallToStream(bytes, blockSize)) {
        console.showMessage(tooSmallMessage(*bytes, blockSize));
        return kExitFailed;
    }
    return kExitOk;
}

// A track's start or length as --check lists it: mm:ss.ff of cue frames.
std::string cueFramesText(uint64_t samples, uint32_t rate) {
    return cueTimeText(rate == 0 ? 0 : samples * kCueFramesPerSecond / rate, '.');
}

// The tracks of the sheet at `path`, then what Open File says of each of its
// files: 0 only when every track can play.
int checkOneSheet(const Options& options, const std::string& path, const SheetCheck& c) {
    ConsoleView console(stderr, false);
    for (const std::string& message : c.messages) {
        console.showMessage(message);
    }
    // A FLAC file's own messages come with its check below.
    for (const SheetFile& f : c.embedded ? std::vector<SheetFile>{} : c.files) {
        for (const std::string& message : f.messages) {
            console.showMessage(message);
        }
    }
    if (!c.sheet.leftOut.empty()) {
        console.showMessage(cueWhereText(path, 0) + cueLeftOutText(c.sheet.leftOut));
    }
    // Written before the listing and before each file's check, whose console
    // has a writer thread of its own on the same stream.
    console.flush();
    for (const AlbumTrack& t : c.tracks) {
        const std::string& performer = t.performer.empty() ? c.sheet.performer : t.performer;
        std::printf("%s\n", cueTrackListingText(
                                t.number, t.title, performer,
                                cueFramesText(t.startFrame, t.sampleRate), t.startFrame,
                                cueFramesText(t.frames(), t.sampleRate), t.frames(), t.playable)
                                .c_str());
    }
    std::fflush(stdout);
    int status = c.passes() ? kExitOk : kExitFailed;
    for (const SheetFile& f : c.files) {
        if (!c.embedded) {
            std::fputs(fileNameLine(f.path).c_str(), stdout);
            std::fflush(stdout);
        }
        if (f.typeRefused) {
            status = kExitFailed;
            continue;
        }
        status = std::max(status, checkOneFile(options, f.path));
        std::fflush(stdout);
    }
    return status;
}

// A path that cannot join the list (a playlist that is not text): said, and
// a failure.
int refused(const ListPath& path) {
    ConsoleView(stderr, false).showMessage(path.refusal);
    return kExitFailed;
}

int checkFiles(const Options& options, const std::vector<ListPath>& paths) {
    int status = kExitOk;
    for (const ListPath& p : paths) {
        const std::string& path = p.path;
        nameFile(stdout, paths.size(), path);
        if (!p.refusal.empty()) {
            status = std::max(status, refused(p));
            continue;
        }
        LocalAudioFile file;
        if (isCueSheetPath(path)) {
            status = std::max(status, checkOneSheet(options, path,
                                                    checkSheet(file, path, selectedRate(options))));
            continue;
        }
        // A FLAC file with its album's sheet inside stands for its tracks.
        const SheetCheck flac = checkFlacSheet(file, path, selectedRate(options));
        status = std::max(status, flac.embedded ? checkOneSheet(options, path, flac)
                                                : checkOneFile(options, path));
    }
    return status;
}

// What --verify says of a file it decoded in full: on standard output
// whether it is bit-exact, damaged or unverifiable; an intact file the board
// cannot take is intact, and why the board cannot take it follows on
// standard error, in Open File's words. 0 only when it is bit-exact and
// playable.
int sayVerdict(const std::string& path, const FlacOutcome& outcome, const FlacCheck& boardCheck) {
    int status = kExitFailed;
    switch (outcome.verdict) {
        case FlacOutcome::Verdict::BitExact:
            if (boardCheck.messages.empty()) {
                std::printf("%s\n", formatMessage(kMsgFlacVerified, path, 0).c_str());
                status = kExitOk;
            } else {
                std::printf("%s\n", formatMessage(kMsgFlacIntact, path, 0).c_str());
            }
            break;
        case FlacOutcome::Verdict::Unverifiable:
            std::printf("%s\n", formatMessage(kMsgFlacUnverifiable, path, 0).c_str());
            break;
        case FlacOutcome::Verdict::Damaged:
        case FlacOutcome::Verdict::Unchecked:
            std::printf("%s\n", flacDamageReport(path, outcome).c_str());
            break;
        case FlacOutcome::Verdict::Undamaged:
            break;  // not made here: this decoder compares the signature itself
    }
    std::fflush(stdout);
    ConsoleView console(stderr, false);
    for (const std::string& message : boardCheck.messages) {
        console.showMessage(message);
    }
    return status;
}

// Decodes the FLAC file `file` (open, its stream at `flacOffset`) in full:
// how it played, or the message of why it could not be decoded.
std::optional<FlacOutcome> decodeInFull(AudioFile& file, uint64_t flacOffset,
                                        const std::string& path, std::string& failure) {
    FlacDecoder decoder(file, flacOffset);
    switch (decoder.open()) {
        case FlacDecoder::Opened::Ok:
            break;
        case FlacDecoder::Opened::Damaged:
            failure = formatMessage(kMsgFlacDamaged, path, 0);
            return std::nullopt;
        case FlacDecoder::Opened::ReadError:
            failure = formatMessage(kMsgCantReadFile, path, decoder.lastError());
            return std::nullopt;
    }
    std::vector<uint8_t> buffer(size_t(1) << 20);
    int64_t got = 0;
    while ((got = decoder.read(buffer.data(), buffer.size())) > 0) {
    }
    if (got < 0) {
        failure = formatMessage(kMsgCantReadFile, path, decoder.lastError());
        return std::nullopt;
    }
    return decoder.finish();
}

// Decodes the FLAC file at `path` in full, without the board, and says
// what it found (sayVerdict).
int verifyOneFile(const std::string& path) {
    ConsoleView console(stderr, false);
    LocalAudioFile file;
    uint32_t cause = 0;
    if (!file.open(path, cause)) {
        console.showMessage(cantOpenFileMessage(path, cause));
        return kExitFailed;
    }
    // libFLAC seeks in the file, as Play does: a pipe cannot go back.
    if (!file.seek(0)) {
        file.close();
        console.showMessage(formatMessage(kMsgNeedsSeekableFile, path, 0));
        return kExitFailed;
    }
    const DetectedFormat detected = detectFormat(file);
    if (detected.format != AudioFormat::Flac) {
        file.close();
        console.showMessage(formatMessage(kMsgVerifyNotFlac, path, 0));
        return kExitFailed;
    }
    FlacInfo info;
    const FlacCheck boardCheck = FlacHeaderReader::read(file, detected.flacOffset, path, info);
    // STREAMINFO damaged or not read: the reader's one message says why.
    const bool unread = boardCheck.damaged || info.sampleRate == 0;
    std::string failure = unread ? boardCheck.messages.front() : std::string();
    const std::optional<FlacOutcome> outcome =
        unread ? std::nullopt : decodeInFull(file, detected.flacOffset, path, failure);
    file.close();
    if (!outcome) {
        console.showMessage(failure);
        return kExitFailed;
    }
    return sayVerdict(path, *outcome, boardCheck);
}

int verifyFiles(const std::vector<ListPath>& paths) {
    int status = kExitOk;
    for (const ListPath& p : paths) {
        status = std::max(status, p.refusal.empty() ? verifyOneFile(p.path) : refused(p));
        std::fflush(stdout);
    }
    return status;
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

// The window's life: start-up and the user's choices, then Open File and
// The entries `p` makes, as the window's list takes them: a sheet's
// tracks, those --tracks names, none of which says its FLAC file's verdict.
std::vector<QueuedFile> entriesJoining(AudioFile& file, const Options& options, const ListPath& p) {
    if (!p.refusal.empty()) {
        QueuedFile refused;
        refused.path = p.path;
        refused.messages = {p.refusal};
        return {refused};
    }
    std::vector<QueuedFile> joining;
    for (QueuedFile& q : entriesOf(file, p.path, selectedRate(options))) {
        if (q.track && options.tracks) {
            if (!tracksName(options, q.tags.trackNumber)) {
                continue;
            }
            q.verdict = false;
        }
        joining.push_back(std::move(q));
    }
    return joining;
}

// Every path of `paths` checked as it joins the list, into `files`; what
// cannot play said on standard error. The exit status of what was said.
int joinFiles(const Options& options, const std::vector<ListPath>& paths,
              std::vector<QueuedFile>& files) {
    int status = kExitOk;
    ConsoleView console(stderr, false);
    LocalAudioFile file;
    for (const ListPath& p : paths) {
        // A sheet's tracks that cannot play say why once for them all.
        std::vector<std::string> said;
        for (QueuedFile& c : entriesJoining(file, options, p)) {
            for (const std::string& message : c.messages) {
                if (std::find(said.begin(), said.end(), message) == said.end()) {
                    said.push_back(message);
                }
            }
            if (!c.passes) {
                status = kExitFailed;
            }
            files.push_back(std::move(c));
        }
        // Through the console, so that the name comes before its messages.
        if (!said.empty() && paths.size() > 1) {
            console.writeText(fileNameLine(p.path));
        }
        for (const std::string& message : said) {
            console.showMessage(message);
        }
    }
    return status;
}

bool anyPasses(const std::vector<QueuedFile>& files) {
    return std::any_of(files.begin(), files.end(), [](const QueuedFile& f) { return f.passes; });
}

// Play, and each stream served until the worker has ended.
class Player {
  public:
    Player(const Options& options, size_t files)
        : options_(options),
          boards_(openBoards()),
          console_(stderr, isTerminal(stderr)),
          calls_(console_),
          state_(calls_, boards_->usb(), *file_),
          list_(state_) {
        initialise(state_);
        state_.settleMillis = options.settleMillis;
        // Without a progress line, the position needs no wake-up: it is read
        // whenever this thread serves the worker or a key.
        state_.drawsProgress = console_.drawsProgress();
        console_.setNamesFiles(files > 1);
        list_.setSelectedRate(selectedRate(options));
        console_.trackLine = [this](size_t index) -> std::optional<std::string> {
            const PlayList& list = list_.list();
            const size_t at = list.entryOf(static_cast<long long>(index));
            if (!list.streaming() || at >= list.size() || !list[at].track) {
                return std::nullopt;
            }
            const EntryTags& tags = list[at].tags;
            return cueTrackNameText(tags.trackNumber, tags.title, tags.performer) + "\n";
        };
        list_.openEntry = [this](const std::string& path) {
            console_.nameFile(path);
            return open(path);
        };
        if (options.coefText) {
            console_.controls().coefText = *options.coefText;
        }
    }

    // One file as a stream of its own: its exit status.
    int play(const std::string& path) {
        const size_t messagesBefore = console_.messagesShown();
        console_.nameFile(path);
        if (!open(path)) {
            return kExitFailed;
        }
        if (stopSignalled()) {
            return kExitOk;  // stopped before it started
        }
        morvane::play(state_);
        return served(messagesBefore);
    }

    // The files that passed their checks, in order, each run of them one
    // stream; Next and Previous go on in the list. The exit status of what
    // was said while they played; `aloneTooSmall` when the list's one file
    // was too small to stream.
    int playList(std::vector<QueuedFile> files, bool& aloneTooSmall) {
        const size_t messagesBefore = console_.messagesShown();
        list_.list().replace(std::move(files));
        for (std::optional<size_t> at = 0; at && !stopSignalled();) {
            if (!list_.playFrom(*at)) {
                break;  // nothing more plays, or the board was refused
            }
            served(console_.messagesShown());
            const StreamEnd end = state_.requests.lastEnd();
            if (end == StreamEnd::FileTooSmall && list_.list().size() == 1) {
                aloneTooSmall = true;  // as for Play on one file
                return kExitOk;
            }
            const ListPlayer::GoesOn on = list_.streamEnded(end);
            if (on.runTooSmall) {
                sayTooSmall();  // one run of several: its failure, and the next run plays
            }
            at = on.from;
        }
        return console_.messagesShown() > messagesBefore ? kExitFailed : kExitOk;
    }

    // Next and Previous on the run playing. A move to a file outside it
    // ends the stream as Stop does, and the list goes on from that file.
    Move next() { return list_.next(); }
    Move previous() { return list_.previous(); }

    // The last stream could not fill the ring: nothing was streamed.
    bool fileTooSmall() const { return state_.requests.lastEnd() == StreamEnd::FileTooSmall; }
    // The board could not be had or used: every file after would say the same.
    bool boardFailed() const { return state_.boardRefused; }
    // A path refused before any check, said among the messages in order.
    // A cue sheet's tracks, one stream at one rate: the exit status.
    int playSheet(const Options& options, const ListPath& sheet) {
        std::vector<QueuedFile> tracks;
        const int joined = joinFiles(options, {sheet}, tracks);
        bool aloneTooSmall = false;
        const int played = anyPasses(tracks) ? playList(std::move(tracks), aloneTooSmall) : kExitOk;
        if (aloneTooSmall) {
            sayTooSmall();
            return kExitFailed;
        }
        return std::max(joined, played);
    }

    int refuse(const ListPath& path) {
        console_.showMessage(path.refusal);
        return kExitFailed;
    }
    // "File is too small." for the stream just ended, among the messages.
    void sayTooSmall() { console_.showMessage(tooSmallLine()); }

  private:
    // Open File with `path` chosen, from the rate button of the command line:
    // whether Play is available after it. Each file starts from that button,
    // not from what the file before it selected, so a file plays the same
    // wherever it stands in the list.
    bool open(const std::string& path) {
        console_.controls().rateIndex = selectedRate(options_);
        console_.answerFileDialog(path);
        openFile(state_);
        return console_.enabled(Button::Play);
    }

    // The stream Play started, served until the worker has ended: the exit
    // status of what was said since `messagesBefore`.
    int served(size_t messagesBefore) {
        bool stopPressed = false;
        while (!state_.workerThread.exited()) {
            calls_.serveUntil(
                [&] {
                    return state_.workerThread.exited() || (!stopPressed && stopSignalled()) ||
                           keys_.waiting() || console_.widthChanged();
                },
                1000);
            console_.followWidth();
            answerKeys();
            // A signal presses Stop once, while the button is there to press.
            if (!stopPressed && stopSignalled()) {
                stopPressed = true;
                keys_.release();  // the program is ending: the terminal gets its mode back
                if (console_.enabled(Button::Stop)) {
                    stop(state_);
                }
            }
        }
        console_.showPaused(false);
        return console_.messagesShown() > messagesBefore ? kExitFailed : kExitOk;
    }

    // The keys pressed while the stream plays, acted on at once.
    void answerKeys() {
        for (const TerminalKey key : keys_.take()) {
            answerKey(key);
        }
    }

    void answerKey(TerminalKey key) {
        switch (key) {
            case TerminalKey::PauseResume:
                togglePause(state_);
                break;
            case TerminalKey::Back10:
                seekBy(state_, -kShortSeekMicros);
                break;
            case TerminalKey::Forward10:
                seekBy(state_, kShortSeekMicros);
                break;
            case TerminalKey::Back60:
                seekBy(state_, -kLongSeekMicros);
                break;
            case TerminalKey::Forward60:
                seekBy(state_, kLongSeekMicros);
                break;
            case TerminalKey::Next:
                next();
                break;
            case TerminalKey::Previous:
                previous();
                break;
            case TerminalKey::Quit:
                requestStop();
                break;
        }
    }

    const Options& options_;
    const std::unique_ptr<Boards> boards_;
    ConsoleView console_;
    UiCallQueue calls_;  // this thread is the user-interface thread
    const std::unique_ptr<AudioFile> file_ = makeFileLayer();
    PlayerState state_;
    ListPlayer list_;
    TerminalKeys keys_;  // standard input, when it is a terminal
};

// The one result said on standard output. It ends the program there, with
// the status of the files before it.
int endFileTooSmall(int status) {
    std::fputs(kMsgFileTooSmall, stdout);
    std::fflush(stdout);
    return status;
}

// Each file a stream of its own, one after another; a stop signal ends the
// file playing and the list with it.
int playEachFile(const Options& options, const std::vector<ListPath>& paths) {
    Player player(options, paths.size());
    installStopSignals();
    int status = kExitOk;
    for (const ListPath& p : paths) {
        if (stopSignalled()) {
            break;
        }
        const int played = isCueSheetPath(p.path) ? player.playSheet(options, p)
                           : p.refusal.empty()    ? player.play(p.path)
                                                  : player.refuse(p);
        if (player.fileTooSmall()) {
            return endFileTooSmall(status);
        }
        status = std::max(status, played);
        if (player.boardFailed()) {
            break;  // said once: every file after would say the same
        }
    }
    return status;
}

// Every file checked first, as Open File checks it; then the files that pass,
// in order, each run of them one stream. A stop signal ends the run playing
// and every one after it.
int playRuns(const Options& options, const std::vector<ListPath>& paths) {
    installStopSignals();
    std::vector<QueuedFile> files;
    int status = joinFiles(options, paths, files);
    if (!anyPasses(files)) {
        return status;  // the board is not even opened
    }
    Player player(options, paths.size());
    bool aloneTooSmall = false;
    const int played = player.playList(std::move(files), aloneTooSmall);
    return aloneTooSmall ? endFileTooSmall(status) : std::max(status, played);
}

// Output that could not be written is a failure, as in every tool whose output
// is read by others: a full disk must not leave a cut listing and status 0.
int withOutputWritten(const std::string& program, int status) {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) {
        return status;
    }
    std::fputs(writeErrorText(program, errno).c_str(), stderr);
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
            std::fputs(versionLine(program).c_str(), stdout);
            return withOutputWritten(program, kExitOk);
        case Options::Mode::Check:
            return withOutputWritten(program, checkFiles(options, listPathsOf(options.files)));
        case Options::Mode::Verify:
            return withOutputWritten(program, verifyFiles(listPathsOf(options.files)));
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
    // Folders and playlists join the list as in the window.
    const std::vector<ListPath> paths = listPathsOf(options.files);
    return options.gapless ? playRuns(options, paths) : playEachFile(options, paths);
}

}  // namespace morvane::cli
