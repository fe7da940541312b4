#pragma once

#include <cstdint>

#include "device/DeviceLink.h"
#include "player/PlayerView.h"
#include "player/StreamFlags.h"
#include "stream/WorkerThread.h"
#include "wave/AudioFile.h"
#include "wave/WaveInfo.h"

namespace morvane {

// Everything the commands and the streaming worker share. One per window; it
// lives as long as the window. The bound control values come first, so the
// view can copy them in and out as one record.
struct PlayerState : ControlValues {
    PlayerState(PlayerView& view, UsbLayer& usb, AudioFile& file)
        : view(view), file(file), link(usb) {}
    PlayerState(const PlayerState&) = delete;
    PlayerState& operator=(const PlayerState&) = delete;

    PlayerView& view;
    AudioFile& file;
    DeviceLink link;

    WaveInfo wave;
    uint32_t hours = 0;
    uint32_t minutes = 0;

    StreamFlags flags;        // running, stopRequested
    uint32_t blockCount = 0;  // full blocks read in the current stream
    WorkerThread workerThread;
};

// Start-up defaults; opens board 0 at once.
void initialise(PlayerState& state);

}  // namespace morvane
