#include "device/RateTable.h"
#include "player/Commands.h"
#include "player/FieldText.h"
#include "player/FileCheck.h"
#include "player/TimeText.h"
#include "stream/StreamTiming.h"
#include "stream/StreamWorker.h"

namespace morvane {

std::string openFailureMessage(const OpenStatus& status) {
    switch (status.failure) {
        case OpenFailure::None:
        case OpenFailure::Absent:
            break;
        case OpenFailure::InUse:
            return kMsgDeviceInUse;
        case OpenFailure::AccessDenied:
            return kMsgDeviceAccessDenied;
        case OpenFailure::NoDriver:
            return kMsgDeviceNoDriver;
        case OpenFailure::NoMemory:
            return kMsgOutOfMemory;
        case OpenFailure::UsbStack:
            return formatMessage(kMsgUsbStackFailed, status.error, 0);
        case OpenFailure::Other:
            return formatMessage(kMsgDeviceWontOpen, status.error, 0);
    }
    return kMsgNoDevice;
}

std::string cantOpenFileMessage(const std::string& path, uint32_t cause) {
    return formatMessage(kMsgCantOpenFile, path, cause);
}

std::string pathTooLongMessage() {
    return formatMessage(kMsgPathTooLong, "", static_cast<uint32_t>(kPathLimit));
}

namespace {

// The notice for a rate the board's link cannot carry, or nothing. The board
// is still told the rate and Play stays enabled: the notice says what to
// change, and whether to play with the gaps such a link leaves is the user's
// choice.
std::optional<std::string> linkTooSlowNotice(LinkSpeed speed, int32_t rateIndex) {
    if (!isRateIndex(rateIndex) || linkCarries(speed, bytesPerSecondFor(rateIndex))) {
        return std::nullopt;
    }
    return linkTooSlowText(linkSpeedText(speed), kRates[static_cast<std::size_t>(rateIndex)].label);
}

// The end of Open File, with the board open and the loaded file past its
// checks: the board is told the file's rate, Play is enabled and the file's
// play time shown. The board is closed again.
void tellBoardTheFile(PlayerState& state) {
    PlayerView& view = state.view;
    view.loadFromControls(state);
    // With no rate button selected there is no code to send; the stale first
    // byte of the control buffer would be a wrong rate, so nothing goes out.
    if (isRateIndex(state.rateIndex)) {
        state.link.sendRateCode(rateCode(state.rateIndex));
    }

    view.enable(Button::Play, true);
    state.timeText = timeTextOfSeconds(state.wave.totalSeconds);
    view.storeToControls(state);
    const LinkSpeed speed = state.link.linkSpeed();
    state.link.closeDevice();
    if (const std::optional<std::string> notice = linkTooSlowNotice(speed, state.rateIndex)) {
        view.showNotice(*notice);
    }
}

// Open File from the moment a file has been chosen: true when it has
// enabled Play.
bool openChosenFile(PlayerState& state, const std::string& chosen) {
    PlayerView& view = state.view;
    view.clearNotice();
    view.loadFromControls(state);
    state.fileReady = false;
    const FileCheck check = checkFile(state.file, chosen, state.rateIndex, state.wave);
    state.file.close();

    // A path the field cannot hold is refused before anything is opened; the
    // field keeps what it showed.
    if (!check.pathFits) {
        view.enable(Button::Play, false);
        for (const std::string& message : check.messages) {
            view.showMessage(message);
        }
        return false;
    }
    state.path = chosen;
    view.storeToControls(state);
    view.enable(Button::Play, false);

    for (const std::string& message : check.messages) {
        view.showMessage(message);
    }
    if (check.formatRead) {
        state.rateIndex = check.rateIndex;
        view.storeToControls(state);
    }
    state.fileReady = check.passes();
    if (!state.fileReady) {
        return false;
    }

    state.link.openDevice();
    state.boardRefused = !state.link.isPresent();
    if (state.boardRefused) {
        view.showMessage(openFailureMessage(state.link.openStatus()));
        return false;
    }

    tellBoardTheFile(state);
    return true;
}

}  // namespace

void openFile(PlayerState& state) {
    const std::optional<std::string> chosen = state.view.chooseFile(FileDialogOptions{});
    if (!chosen) {
        state.fileReady = false;
        state.view.clearNotice();
        state.view.enable(Button::Play, false);
        return;
    }
    openChosenFile(state, *chosen);
}

bool openFileAvailable(const PlayerState& state) {
    // From Play's start of the worker until the worker has given the buttons
    // back, Open File is disabled.
    return !state.requests.streaming();
}

bool openFileFrom(PlayerState& state, const std::string& path) {
    if (!openFileAvailable(state)) {
        return false;
    }
    openChosenFile(state, path);
    return true;
}

bool boardAppeared(PlayerState& state) {
    if (!state.fileReady || !openFileAvailable(state)) {
        return false;
    }
    state.link.openDevice();
    state.boardRefused = !state.link.isPresent();
    if (state.boardRefused) {
        // Not the user's command: no box, but why Play stays off.
        if (state.link.openStatus().failure != OpenFailure::Absent) {
            state.view.showNotice(openFailureMessage(state.link.openStatus()));
        }
        return false;
    }
    tellBoardTheFile(state);
    return true;
}

bool loadFile(PlayerState& state, const std::string& path) {
    return openFileAvailable(state) && openChosenFile(state, path);
}

}  // namespace morvane
