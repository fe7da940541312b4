#include <windows.h>

#include <atomic>

#include "cli/SignalStop.h"

namespace morvane::cli {

namespace {

std::atomic<bool> signalled{false};

// How long the console's closing waits for the stream to end: Windows ends
// the process when the handler returns, and at the latest after 5 s.
constexpr DWORD kCloseGraceMs = 4000;

BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            signalled.store(true);
            return TRUE;
        case CTRL_CLOSE_EVENT:
            // The handler runs on a thread of its own; the program ends the
            // stream and returns from main meanwhile, which ends the process.
            signalled.store(true);
            Sleep(kCloseGraceMs);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void installStopSignals() {
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

bool stopSignalled() {
    return signalled.load();
}

void requestStop() {
    signalled.store(true);
}

}  // namespace morvane::cli
