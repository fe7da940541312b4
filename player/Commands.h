#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/PlayerState.h"
#include "stream/RunSource.h"
#include "texts/Texts.h"

namespace morvane {

// The three buttons. Each runs on the user-interface thread and returns when
// done; Play leaves the stream running on the worker thread.
void openFile(PlayerState& state);
void play(PlayerState& state);
void stop(PlayerState& state);
// Play on the loaded file, the first of `run`, with the others streamed
// after it as one stream. Each later file is checked again at its turn,
// from the rate button `selectedRate` as Open File was, and plays when it
// still selects the loaded file's button.
void playRun(PlayerState& state, std::vector<RunFile> run, int32_t selectedRate);

// What the user is told when the board could not be opened: "Cannot found
// FX2LP device." only when there is none.
std::string openFailureMessage(const OpenStatus& status);

// Open File with `path` as the file chosen, for a file that comes from outside
// the dialog: named on the command line or dropped on the window. Refused,
// with nothing done, while a stream runs; true when the command ran.
bool openFileFrom(PlayerState& state, const std::string& path);
// Open File with `path` chosen, as openFileFrom: true when Play is enabled
// after it.
bool loadFile(PlayerState& state, const std::string& path);
// A board has come onto the bus. With a file loaded that passed Open File's
// checks and no stream running, it is told the file's rate and Play is
// enabled, as Open File would have done with the board there: true then.
bool boardAppeared(PlayerState& state);
// False while a stream runs, when Open File is not available.
bool openFileAvailable(const PlayerState& state);

// "Can't open file <path>, error = <cause>"
std::string cantOpenFileMessage(const std::string& path, uint32_t cause);

// The message for a chosen path that does not fit the path field.
std::string pathTooLongMessage();

}  // namespace morvane
