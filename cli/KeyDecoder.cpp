/*
 * Runs each byte through three states: an ordinary byte goes to keyOfTyped, ESC opens a possible
 * sequence, and the last byte of a sequence goes to keyOfArrowFinal. The state outlives the call,
 * so one decoder must get a terminal's bytes in the order they came. A byte that gives no key is
 * dropped.
 */
#include "cli/KeyDecoder.h"

#include <optional>

#include "cli/TerminalKeyCodes.h"

namespace morvane::cli {

namespace {

constexpr uint8_t kEscape = 0x1B;

// A control sequence's last byte; parameters and intermediates come before.
bool endsSequence(uint8_t c) {
    // '[' (0x5B) and 'O' (0x4F) lie in this range too, so they must be taken in At::Escape before
    // this test applies.
    return c >= 0x40 && c <= 0x7E;
}

}  // namespace

std::vector<TerminalKey> KeyDecoder::feed(const uint8_t* bytes, size_t n) {
    std::vector<TerminalKey> keys;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = bytes[i];
        switch (at_) {
            case At::Text:
                if (c == kEscape) {
                    at_ = At::Escape;
                } else if (const auto key = keyOfTyped(c)) {
                    keys.push_back(*key);
                }
                break;
            case At::Escape:
                if (c == '[' || c == 'O') {
                    at_ = At::Sequence;
                    plain_ = true;
                } else if (c != kEscape) {
                    // Alt with a key, or Escape pressed alone before it: the
                    // key counts.
                    at_ = At::Text;
                    if (const auto key = keyOfTyped(c)) {
                        keys.push_back(*key);
                    }
                }
                break;
            case At::Sequence:
                if (!endsSequence(c)) {
                    // ESC [ 1 ; 5 C: the '1' clears plain_, so the closing C gives no key.
                    plain_ = false;
                    break;
                }
                at_ = At::Text;
                if (plain_) {
                    if (const auto key = keyOfArrowFinal(c)) {
                        keys.push_back(*key);
                    }
                }
                break;
        }
    }
    return keys;
}

}  // namespace morvane::cli
