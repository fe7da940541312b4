#include <signal.h>

#include <atomic>

#include "base/StopSignals_posix.h"
#include "cli/SignalStop.h"

namespace morvane::cli {

namespace {

// Written by the handler, so it must be a lock-free atomic.
std::atomic<bool> signalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler needs a lock-free flag");

extern "C" void onStopSignal(int /*signal*/) {
    signalled.store(true);
}

}  // namespace

void installStopSignals() {
    handleStopSignals(onStopSignal);
    // A message written to a reader that has gone must not end the process
    // in the middle of a stream.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

bool stopSignalled() {
    return signalled.load();
}

void requestStop() {
    signalled.store(true);
}

}  // namespace morvane::cli
