#include <memory>
#include <new>
#include <string>
#include <utility>

#include "player/CoefficientText.h"
#include "player/Commands.h"
#include "player/FileCheck.h"
#include "player/SignalPath.h"
#include "stream/RunSource.h"
#include "stream/StreamTiming.h"
#include "stream/StreamWorker.h"
#include "texts/Texts.h"
#include "wave/FileCause.h"

namespace morvane {

namespace {

// The transport controls' view of a stream just started on the loaded file,
// the first of `runCount`.
void showStarted(PlayerState& state, size_t runCount) {
    Playback& p = state.playing;
    p.state = TransportMode::Playing;
    p.path = state.path;
    p.runIndex = 0;
    p.runCount = runCount;
    p.positionMicros = 0;
    p.moving = false;
    p.lengthMicros = lengthMicrosOf(state.wave);
    p.canSeek = p.lengthMicros > 0;
    state.playbackChanged();
}

// What Play streams, as the controls read back say, save its source.
StreamRequest requestFrom(const PlayerState& state) {
    StreamRequest request;
    request.rateIndex = state.rateIndex;
    request.wave = state.wave;
    request.path = state.path;
    request.settleMillis = state.settleMillis;
    for (size_t i = 0; i < request.coefficients.size(); ++i) {
        request.coefficients[i] = coefficientValue(state.coefText[i]);
    }
    return request;
}

// The run's source, reading through a file object of its own opened at the
// loaded file's audio; none, with `refusal` saying why, when it cannot be had.
std::shared_ptr<RunSource> sourceOf(PlayerState& state, std::vector<RunFile> run, TurnCheck check,
                                    std::string& refusal) {
    // Each stream reads through a file object of its own: a reader that a
    // hanging read keeps after its stream has ended still holds that one,
    // and the next stream must not share it.
    std::shared_ptr<AudioFile> file;
    try {
        file = state.file.another();
    } catch (const std::bad_alloc&) {
        refusal = kMsgOutOfMemory;
        return nullptr;
    }
    uint32_t cause = 0;
    if (!file->open(state.path, cause)) {
        refusal = cantOpenFileMessage(state.path, cause);
        return nullptr;
    }
    // The worker's delivery check hashes what the board took of each FLAC
    // file and compares that with its signature, so libFLAC does not hash
    // the same audio again. Where the check can give no verdict (a move, or
    // a hash thread held off longer than its room lasts), nothing is said of
    // the signature: libFLAC would have judged alone only in that last case,
    // and keeping it on for every stream for it would cost each one a second
    // MD5. Saying nothing is never a false claim.
    const SignatureCheck signature = SignatureCheck::Caller;
    if (file->seek(state.wave.dataOffset)) {
        try {
            return check ? std::make_shared<RunSource>(file, std::move(run), std::move(check),
                                                       signature)
                         : std::make_shared<RunSource>(file, std::move(run.front()), signature);
        } catch (const std::bad_alloc&) {
            refusal = kMsgOutOfMemory;
        }
    } else {
        refusal = cantOpenFileMessage(state.path, kCauseBadSeek);
    }
    file->close();
    return nullptr;
}

// Starts the worker on `run` with the board open, with the signal path it
// takes in `signalPath`; why it could not start, or empty once it runs.
std::string startWorker(PlayerState& state, std::vector<RunFile> run, TurnCheck check,
                        std::string& signalPath) {
    DeviceLink& link = state.link;
    if (!link.hasBulkOut()) {
        // Nothing could carry the stream: say so rather than start a worker
        // with no endpoint.
        return kMsgNoBulkEndpoint;
    }
    // The worker names the stream's files by their place; the first is the
    // path field's, as read back by Play.
    state.streamPaths.clear();
    for (const RunFile& f : run) {
        state.streamPaths.push_back(f.path);
    }
    state.streamPaths.front() = state.path;
    StreamRequest request = requestFrom(state);
    // A track shows its own length from the start.
    if (run.front().isTrack()) {
        request.wave = run.front().shownWave();
    }
    link.sendCoefficients(request.coefficients);
    signalPath = signalPathOf(state.wave, request.rateIndex, link.location(), request.coefficients);

    std::string refusal;
    request.source = sourceOf(state, std::move(run), std::move(check), refusal);
    if (!request.source) {
        return refusal;
    }
    state.requests.startStream();
    const bool started = state.workerThread.start([&state, request = std::move(request)]() mutable {
        state.requests.streamEnded(playStream(state, std::move(request)));
    });
    if (!started) {
        state.requests.buttonsGivenBack();
        return kMsgCantStartWorker;
    }
    return {};
}

// Play, streaming the loaded file alone (no `check`) or as the first of `run`,
// whose other files `check` checks again at their turns.
void playFrom(PlayerState& state, std::vector<RunFile> run, TurnCheck check) {
    PlayerView& view = state.view;
    DeviceLink& link = state.link;

    view.clearNotice();
    view.loadFromControls(state);
    // The open makes what every request needs, so that once the start
    // request has gone out the stop request is sure to follow.
    link.openDevice();
    state.boardRefused = !link.isPresent();
    if (state.boardRefused) {
        view.showMessage(openFailureMessage(link.openStatus()));
        return;
    }
    const size_t runCount = run.size();
    std::string signalPath;
    const std::string refusal = startWorker(state, std::move(run), std::move(check), signalPath);
    if (!refusal.empty()) {
        // No start request has gone out: the board is let go before the
        // message waits for the user.
        link.closeDevice();
        view.showMessage(refusal);
        return;
    }
    // The worker's first window call waits for this command to return, so the
    // board sees the start request before any audio.
    link.sendStart();
    view.showSignalPath(signalPath);

    view.enable(Button::OpenFile, false);
    view.enable(Button::Play, false);
    view.enable(Button::Stop, true);
    if (state.wave.flac) {
        view.showFormat(flacFormatText(state.wave.bitsPerSample, state.wave.sampleRate));
    }
    showStarted(state, runCount);
}

}  // namespace

void play(PlayerState& state) {
    playFrom(state, {RunFile{state.path, state.wave}}, TurnCheck{});
}

void playRun(PlayerState& state, std::vector<RunFile> run, int32_t selectedRate) {
    run.front().wave = state.wave;  // as Open File has just read it
    playFrom(state, std::move(run), checkAtTurn(state.rateIndex, selectedRate));
}

void stop(PlayerState& state) {
    state.requests.requestStop();
    state.view.enable(Button::Stop, false);
}

}  // namespace morvane
