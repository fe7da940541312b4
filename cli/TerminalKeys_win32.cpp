#include <windows.h>

#include <optional>

#include "cli/TerminalKeyCodes.h"
#include "cli/TerminalKeys.h"

namespace morvane::cli {

namespace {

static_assert(keyOfConsoleKey(VK_SPACE) == TerminalKey::PauseResume &&
                  keyOfConsoleKey(VK_LEFT) == TerminalKey::Back10 &&
                  keyOfConsoleKey(VK_RIGHT) == TerminalKey::Forward10 &&
                  keyOfConsoleKey(VK_DOWN) == TerminalKey::Back60 &&
                  keyOfConsoleKey(VK_UP) == TerminalKey::Forward60,
              "TerminalKeyCodes.h's console keys");

// The console hands over key events whole, whatever its input mode, and
// echoes nothing that is read this way: the mode is left as it is, so there
// is nothing to put back on the way out. Ctrl-C stays a console event
// (SignalStop_win32.cpp).
std::optional<TerminalKey> keyOf(const KEY_EVENT_RECORD& key) {
    if (!key.bKeyDown) {
        return std::nullopt;
    }
    return keyOfConsoleKey(key.wVirtualKeyCode);
}

}  // namespace

struct TerminalKeys::Impl {
    HANDLE input = INVALID_HANDLE_VALUE;
    bool active = false;
};

TerminalKeys::TerminalKeys() : impl_(std::make_unique<Impl>()) {
    impl_->input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    impl_->active = impl_->input != INVALID_HANDLE_VALUE && impl_->input != nullptr &&
                    GetConsoleMode(impl_->input, &mode) != 0;
}

TerminalKeys::~TerminalKeys() = default;

bool TerminalKeys::active() const {
    return impl_->active;
}

bool TerminalKeys::waiting() {
    DWORD events = 0;
    return impl_->active && GetNumberOfConsoleInputEvents(impl_->input, &events) != 0 && events > 0;
}

std::vector<TerminalKey> TerminalKeys::take() {
    std::vector<TerminalKey> keys;
    while (waiting()) {
        INPUT_RECORD records[32];
        DWORD got = 0;
        if (ReadConsoleInputW(impl_->input, records, 32, &got) == 0) {
            break;
        }
        for (DWORD i = 0; i < got; ++i) {
            if (records[i].EventType != KEY_EVENT) {
                continue;
            }
            const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
            if (const auto k = keyOf(key)) {
                for (WORD r = 0; r < key.wRepeatCount; ++r) {
                    keys.push_back(*k);
                }
            }
        }
    }
    return keys;
}

void TerminalKeys::release() {
    impl_->active = false;
}

}  // namespace morvane::cli
