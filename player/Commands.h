#pragma once

#include <cstdint>
#include <string>

#include "player/PlayerState.h"
#include "texts/Texts.h"

namespace morvane {

inline constexpr const char* kMsgPathTooLong =
    "The path of the chosen file is longer than %u characters, the most the path field "
    "holds, so it cannot be opened. Move or rename the file to give it a shorter path.";
inline constexpr const char* kMsgDeviceInUse = "The FX2LP device is in use by another program.";
inline constexpr const char* kMsgDeviceAccessDenied =
    "The FX2LP device is attached, but this user may not open it. Install the udev rule "
    "(see README), then unplug and replug the board.";
inline constexpr const char* kMsgDeviceNoDriver =
    "The FX2LP device is attached, but no WinUSB driver is bound to it. Bind WinUSB to the "
    "board, then unplug and replug it.";
inline constexpr const char* kMsgDeviceWontOpen =
    "The FX2LP device is attached, but cannot be opened: %s.";
inline constexpr const char* kMsgUsbStackFailed = "The USB layer could not be started: %s.";

// The three buttons. Each runs on the user-interface thread and returns when
// done; Play leaves the stream running on the worker thread.
void openFile(PlayerState& state);
void play(PlayerState& state);
void stop(PlayerState& state);

// What the user is told when the board could not be opened: "Cannot found
// FX2LP device." only when there is none.
std::string openFailureMessage(const OpenStatus& status);

// Open File with `path` as the file chosen, for a file that comes from outside
// the dialog: named on the command line or dropped on the window. Refused,
// with nothing done, while a stream runs; true when the command ran.
bool openFileFrom(PlayerState& state, const std::string& path);
// False while a stream runs, when Open File is not available.
bool openFileAvailable(const PlayerState& state);

// "Can't open file <path>, error = <cause>"
std::string cantOpenFileMessage(const std::string& path, uint32_t cause);

// The message for a chosen path that does not fit the path field.
std::string pathTooLongMessage();

}  // namespace morvane
