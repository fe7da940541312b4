#pragma once

namespace morvane::cli {

// Standard input's terminal mode while morvane-play takes keys from it
// (POSIX). A terminal left without echo would look broken to the user's
// shell, so the mode it had is put back on every way out of the program: its
// normal end and exit(), a stop signal (through the normal end), a fatal
// signal (a crash, an abort, Ctrl-\), std::terminate, and Ctrl-Z, after which
// the key mode comes back with the program in the foreground again.

// Turns off line editing and echo, one byte at a time, signal keys kept.
// False, with nothing changed, when standard input is not a terminal or the
// program runs in the background of the terminal's job control.
bool enterKeyMode();

// Puts back the mode enterKeyMode() found; nothing when not in key mode.
// Safe in a signal handler.
void restoreTerminalMode();

}  // namespace morvane::cli
