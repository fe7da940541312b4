#pragma once

#include <signal.h>

#include <initializer_list>

namespace morvane {

// Sends the signals that ask a player to end (Ctrl-C, kill or a logout, a
// terminal that hangs up) to `handler`. Reads and writes they interrupt go
// on: the handler only notes the request, and the player ends as a Stop
// or a close does.
inline void handleStopSignals(void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(sig, &action, nullptr);
    }
}

}  // namespace morvane
