/*
 * Polls standard input without blocking and decodes the bytes read into keys, from a successful
 * enterKeyMode() until release(), with one active flag deciding both reading and restoring.
 */
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "cli/KeyDecoder.h"
#include "cli/TerminalKeys.h"
#include "cli/TerminalMode.h"

namespace morvane::cli {

struct TerminalKeys::Impl {
    bool active = false;
    KeyDecoder decoder;
};

TerminalKeys::TerminalKeys() : impl_(std::make_unique<Impl>()) {
    impl_->active = enterKeyMode();
}

TerminalKeys::~TerminalKeys() {
    release();
}

bool TerminalKeys::active() const {
    return impl_->active;
}

bool TerminalKeys::waiting() {
    if (!impl_->active) {
        return false;
    }
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, 0) > 0 && (input.revents & POLLIN) != 0;
}

std::vector<TerminalKey> TerminalKeys::take() {
    std::vector<TerminalKey> keys;
    // Each read follows a poll that found input, so it does not block; 100 waiting bytes take two
    // rounds, 64 and then 36.
    while (waiting()) {
        uint8_t bytes[64];
        const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // The terminal has hung up: no more keys will come.
            release();
            break;
        }
        const std::vector<TerminalKey> more = impl_->decoder.feed(bytes, size_t(n));
        keys.insert(keys.end(), more.begin(), more.end());
    }
    return keys;
}

void TerminalKeys::release() {
    // The flag makes a repeated call do nothing, as when the destructor runs after take() has
    // already released at end of input.
    if (impl_->active) {
        impl_->active = false;
        restoreTerminalMode();
    }
}

}  // namespace morvane::cli
