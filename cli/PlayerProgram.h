#pragma once

namespace morvane::cli {

// morvane-play: parses the command line and runs the player's commands on
// this thread as the window would; returns the exit status.
int runPlayerProgram(int argc, char** argv);

}  // namespace morvane::cli
