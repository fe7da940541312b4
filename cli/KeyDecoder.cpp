/*
 * Runs a three-state machine over the terminal's bytes: plain text, just after ESC, and inside a
 * sequence. feed handles one byte at a time and keeps its state in at_ and plain_, so a sequence
 * cut off at the end of one call goes on in the next. Bytes that the two lookup functions do not
 * know yield no key.
 */
#include "cli/KeyDecoder.h"

#include <optional>

namespace morvane::cli {

namespace {

constexpr uint8_t kEscape = 0x1B;

std::optional<TerminalKey> keyOfCharacter(uint8_t c) {
    switch (c) {
        case ' ':
            return TerminalKey::PauseResume;
        case 'n':
        case 'N':
            return TerminalKey::Next;
        case 'p':
        case 'P':
            return TerminalKey::Previous;
        case 'q':
        case 'Q':
            return TerminalKey::Quit;
        default:
            return std::nullopt;
    }
}

// The final byte of an arrow's sequence.
std::optional<TerminalKey> keyOfArrow(uint8_t final) {
    switch (final) {
        case 'A':
            return TerminalKey::Forward60;
        case 'B':
            return TerminalKey::Back60;
        case 'C':
            return TerminalKey::Forward10;
        case 'D':
            return TerminalKey::Back10;
        default:
            return std::nullopt;
    }
}

// A control sequence's last byte; parameters and intermediates come before.
bool endsSequence(uint8_t c) {
    // Letters and '~' lie in this range, digits and ';' below it, so ESC [ 1 ; 5 C ends at the C.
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
                } else if (const auto key = keyOfCharacter(c)) {
                    keys.push_back(*key);
                }
                break;
            case At::Escape:
                // A second ESC matches neither branch and leaves the state as it is, so ESC ESC [
                // A still reads as an arrow.
                if (c == '[' || c == 'O') {
                    at_ = At::Sequence;
                    // Set anew for each sequence, since the one before may have cleared it.
                    plain_ = true;
                } else if (c != kEscape) {
                    // Alt with a key, or Escape pressed alone before it: the
                    // key counts.
                    at_ = At::Text;
                    if (const auto key = keyOfCharacter(c)) {
                        keys.push_back(*key);
                    }
                }
                break;
            case At::Sequence:
                if (!endsSequence(c)) {
                    // In ESC [ 1 ; 5 C the '1' clears the flag, so the final C is dropped and not
                    // taken for Forward10.
                    plain_ = false;
                    break;
                }
                at_ = At::Text;
                if (plain_) {
                    if (const auto key = keyOfArrow(c)) {
                        keys.push_back(*key);
                    }
                }
                break;
        }
    }
    return keys;
}

}  // namespace morvane::cli
