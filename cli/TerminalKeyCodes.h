#pragma once

#include <cstdint>
#include <optional>

#include "cli/TerminalKeys.h"

namespace morvane::cli {

// Each key morvane-play answers, in the forms the two kinds of terminal give
// it: a character typed (in either case), or an arrow, which a POSIX
// terminal sends as ESC [ or ESC O and a final byte; and the virtual-key code
// of a Windows console's key event. The console's codes are winuser.h's,
// written here so the table builds everywhere; TerminalKeys_win32.cpp checks
// them against the header.
struct TerminalKeyCodes {
    TerminalKey key;
    char typed;           // lower case; 0 for an arrow
    char arrowFinal;      // 0 for a character
    uint16_t consoleKey;  // VK_SPACE, VK_LEFT, ..., or the capital letter
};
inline constexpr TerminalKeyCodes kTerminalKeyCodes[] = {
    {TerminalKey::PauseResume, ' ', 0, 0x20}, {TerminalKey::Back10, 0, 'D', 0x25},  // Left
    {TerminalKey::Forward10, 0, 'C', 0x27},                                         // Right
    {TerminalKey::Back60, 0, 'B', 0x28},                                            // Down
    {TerminalKey::Forward60, 0, 'A', 0x26},                                         // Up
    {TerminalKey::Next, 'n', 0, 'N'},         {TerminalKey::Previous, 'p', 0, 'P'},
    {TerminalKey::Quit, 'q', 0, 'Q'},
};

// The key of a character a POSIX terminal sends on its own.
constexpr std::optional<TerminalKey> keyOfTyped(uint8_t c) {
    const uint8_t lower = c >= 'A' && c <= 'Z' ? uint8_t(c - 'A' + 'a') : c;
    for (const TerminalKeyCodes& codes : kTerminalKeyCodes) {
        if (codes.typed != 0 && uint8_t(codes.typed) == lower) {
            return codes.key;
        }
    }
    return std::nullopt;
}

// The key of an arrow's final byte.
constexpr std::optional<TerminalKey> keyOfArrowFinal(uint8_t final) {
    for (const TerminalKeyCodes& codes : kTerminalKeyCodes) {
        if (codes.arrowFinal != 0 && uint8_t(codes.arrowFinal) == final) {
            return codes.key;
        }
    }
    return std::nullopt;
}

// The key of a Windows console's virtual-key code.
constexpr std::optional<TerminalKey> keyOfConsoleKey(uint16_t virtualKey) {
    for (const TerminalKeyCodes& codes : kTerminalKeyCodes) {
        if (codes.consoleKey == virtualKey) {
            return codes.key;
        }
    }
    return std::nullopt;
}

}  // namespace morvane::cli
