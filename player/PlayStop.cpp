#include "player/CoefficientText.h"
#include "player/Commands.h"
#include "stream/StreamWorker.h"
#include "wave/FileCause.h"

namespace morvane {

void play(PlayerState& state) {
    PlayerView& view = state.view;
    DeviceLink& link = state.link;

    view.clearNotice();
    view.loadFromControls(state);
    // The open makes what every request needs, so that once the start
    // request has gone out the stop request is sure to follow.
    link.openDevice();
    if (!link.isPresent()) {
        view.showMessage(openFailureMessage(link.openStatus()));
        return;
    }

    if (!link.hasBulkOut()) {
        // Nothing could carry the stream: say so rather than start a worker
        // with no endpoint.
        view.showMessage(kMsgNoBulkEndpoint);
        link.closeDevice();
        return;
    }

    Coefficients coefficients{};
    for (size_t i = 0; i < coefficients.size(); ++i) {
        coefficients[i] = coefficientValue(state.coefText[i]);
    }
    link.sendCoefficients(coefficients);

    uint32_t cause = 0;
    if (!state.file.open(state.path, cause)) {
        view.showMessage(cantOpenFileMessage(state.path, cause));
        link.closeDevice();
        return;
    }
    if (!state.file.seek(state.wave.dataOffset)) {
        view.showMessage(cantOpenFileMessage(state.path, kCauseBadSeek));
        state.file.close();
        link.closeDevice();
        return;
    }

    state.flags.startStream();
    state.streaming.store(true);
    state.streamEnd.store(StreamEnd::Ended);
    if (!state.workerThread.start([&state] { state.streamEnd.store(StreamWorker(state)); })) {
        state.streaming.store(false);
        state.flags.clearRunning();
        state.file.close();
        link.closeDevice();
        view.showMessage(kMsgCantStartWorker);
        return;
    }
    // The worker's first window call waits for this command to return, so the
    // board sees the start request before any audio.
    link.sendStart();

    view.enable(Button::OpenFile, false);
    view.enable(Button::Play, false);
    view.enable(Button::Stop, true);
}

void stop(PlayerState& state) {
    state.flags.requestStop();
    state.view.enable(Button::Stop, false);
}

}  // namespace morvane
