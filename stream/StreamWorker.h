#pragma once

#include "player/PlayerState.h"

namespace morvane {

inline constexpr const char* kMsgFileTooSmall = "File is too small.\n";
inline constexpr const char* kMsgCantReadFile = "Can't read file %s, error = %u";
inline constexpr const char* kMsgDeviceLost = "The FX2LP device was disconnected during playback.";
inline constexpr const char* kMsgDeviceNotResponding =
    "The FX2LP device stopped taking data, so playback was ended.";
inline constexpr const char* kMsgOutOfMemory = "Not enough memory to play this file.";

// The status the process ends with after kMsgFileTooSmall: 0, unless a
// front end that plays several files in one process raises it to the worst
// status of the files before, which must not be lost.
void setFileTooSmallExitStatus(int status);

// The streaming thread's routine: sends the data chunk of the open file to the
// board's bulk endpoint with RING_DEPTH transfers in flight, follows the stream
// on the window, and at the end stops the board and releases it. Returns 1.
int StreamWorker(PlayerState& state);

}  // namespace morvane
