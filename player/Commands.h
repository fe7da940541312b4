#pragma once

#include "player/PlayerState.h"

namespace morvane {

inline constexpr const char* kMsgCantOpenFile = "Can't open file %s, error = %u";
inline constexpr const char* kMsgNoDevice = "Cannot found FX2LP device.";

// The three buttons. Each runs on the user-interface thread and returns when
// done; Play leaves the stream running on the worker thread.
void openFile(PlayerState& state);
void play(PlayerState& state);
void stop(PlayerState& state);

}  // namespace morvane
