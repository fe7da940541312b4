#pragma once

class QWidget;

namespace morvane {

// The signals that ask a program to end — SIGTERM (a logout, kill), SIGHUP
// (the terminal it was started from has gone) and SIGINT (Ctrl-C there) —
// close `window` as its close box does, so that a stream ends with the
// board's stop request, in place of the process dying at once. The handler
// only records the signal; the window's event loop acts on it. A signal that
// comes while the close is under way changes nothing. Call once, with the
// window that is to be closed; it must outlive the event loop.
void closeOnStopSignals(QWidget& window);

}  // namespace morvane
