#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <exception>

#include "cli/TerminalMode.h"

namespace morvane::cli {

namespace {

// Read by signal handlers: set before `wanted` says they hold.
termios savedMode{};
termios keyMode{};
std::atomic<bool> wanted{false};   // the program takes keys
std::atomic<bool> applied{false};  // the terminal is in key mode now
static_assert(std::atomic<bool>::is_always_lock_free, "signal handlers read the flags");

// The signals that end the program at once, whose earlier actions (a
// sanitizer's report, the default core dump) still follow ours.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
constexpr size_t kFatalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
struct sigaction earlierAction[kFatalCount];

std::terminate_handler earlierTerminate = nullptr;

// The terminal's job control: whether the process may set the mode without
// being stopped for it. A terminal that is not the controlling one has no
// job control to ask.
bool inForeground() {
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    return foreground < 0 || foreground == getpgrp();
}

void putBack() {
    if (applied.exchange(false)) {
        tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
    }
}

void apply() {
    if (wanted.load() && !applied.load() && inForeground() &&
        tcsetattr(STDIN_FILENO, TCSANOW, &keyMode) == 0) {
        applied.store(true);
    }
}

extern "C" void onFatalSignal(int sig) {
    restoreTerminalMode();
    // The earlier action takes the signal: raised again now, or, for a
    // fault, met again as the faulting instruction runs once more.
    for (size_t i = 0; i < kFatalCount; ++i) {
        if (kFatalSignals[i] == sig) {
            sigaction(sig, &earlierAction[i], nullptr);
        }
    }
    raise(sig);
}

extern "C" void onSuspend(int /*sig*/) {
    putBack();
    // Stopped here, as Ctrl-Z would have stopped the program.
    signal(SIGTSTP, SIG_DFL);
    sigset_t suspend;
    sigemptyset(&suspend);
    sigaddset(&suspend, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &suspend, nullptr);
    raise(SIGTSTP);
    // Continued.
    signal(SIGTSTP, onSuspend);
    apply();
}

extern "C" void onContinue(int /*sig*/) {
    // Continued in the foreground after a stop the handler above did not see
    // (SIGSTOP), or brought there from the background by fg.
    apply();
}

extern "C" void restoreAtExit() {
    restoreTerminalMode();
}

[[noreturn]] void onTerminate() {
    restoreTerminalMode();
    if (earlierTerminate != nullptr) {
        earlierTerminate();
    }
    std::abort();
}

void installWaysOut() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    std::atexit(restoreAtExit);
    earlierTerminate = std::set_terminate(onTerminate);
    for (size_t i = 0; i < kFatalCount; ++i) {
        struct sigaction action = {};
        action.sa_handler = onFatalSignal;
        sigemptyset(&action.sa_mask);
        sigaction(kFatalSignals[i], &action, &earlierAction[i]);
    }
    struct sigaction suspend = {};
    suspend.sa_handler = onSuspend;
    sigemptyset(&suspend.sa_mask);
    suspend.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &suspend, nullptr);
    struct sigaction resume = suspend;
    resume.sa_handler = onContinue;
    sigaction(SIGCONT, &resume, nullptr);
}

}  // namespace

bool enterKeyMode() {
    if (wanted.load()) {
        return true;
    }
    if (!isatty(STDIN_FILENO) || !inForeground()) {
        return false;
    }
    termios mode{};
    if (tcgetattr(STDIN_FILENO, &mode) != 0) {
        return false;
    }
    savedMode = mode;
    mode.c_lflag &= ~tcflag_t(ICANON | ECHO);
    mode.c_cc[VMIN] = 0;  // reads never wait: the serve loop polls
    mode.c_cc[VTIME] = 0;
    keyMode = mode;
    installWaysOut();
    wanted.store(true);
    apply();
    if (!applied.load()) {
        wanted.store(false);
        return false;
    }
    return true;
}

void restoreTerminalMode() {
    wanted.store(false);
    putBack();
}

}  // namespace morvane::cli
