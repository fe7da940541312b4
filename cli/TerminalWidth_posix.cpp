#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>

#include "cli/TerminalWidth.h"

namespace morvane::cli {

namespace {

// Written by the handler, so it must be a lock-free atomic.
std::atomic<unsigned> resizes{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "the handler needs a lock-free count");

extern "C" void onResize(int /*signal*/) {
    resizes.fetch_add(1);
}

void followResizes() {
    struct sigaction action = {};
    action.sa_handler = onResize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // a read or write of the stream goes on
    sigaction(SIGWINCH, &action, nullptr);
}

}  // namespace

TerminalWidth::TerminalWidth(std::FILE* stream) : fd_(fileno(stream)) {
    static const bool following = (followResizes(), true);
    (void)following;
}

size_t TerminalWidth::columns() {
    // Counted before asking: a resize during the ioctl is asked again.
    const unsigned now = resizes.load();
    if (!asked_ || now != seen_) {
        winsize size = {};
        columns_ = ioctl(fd_, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
        seen_ = now;
        asked_ = true;
    }
    return columns_;
}

bool TerminalWidth::changed() const {
    return resizes.load() != seen_;
}

}  // namespace morvane::cli
