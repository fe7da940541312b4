#pragma once

namespace morvane::cli {

// Turns the signals that ask a terminal program to end — Ctrl-C, SIGTERM and
// the terminal hanging up (on Windows: Ctrl-C, Ctrl-Break and the console
// closing) — into a request the user-interface thread picks up, in place of
// the process ending at once. The handler only records the request; the
// program acts on it as on a press of Stop, and later signals of the same
// kind change nothing while the stream ends.
void installStopSignals();

// True once such a signal has arrived, or requestStop() was called.
bool stopSignalled();

// What such a signal does, asked from inside the program: the terminal's q.
void requestStop();

}  // namespace morvane::cli
