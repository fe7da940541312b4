#pragma once

#include <optional>

#include "app/MediaControls.h"

namespace morvane {

// The keyboard's media keys, and what each does.
enum class MediaKey { PlayPause, Stop, Next, Previous };

// A media key as Windows names it: its virtual-key code (VK_MEDIA_*) and the
// WM_APPCOMMAND command that stands for it (APPCOMMAND_MEDIA_*). winuser.h's
// values, written here so the mapping builds and is tested everywhere;
// DesktopMedia_win32.cpp checks them against the header.
struct MediaKeyCodes {
    MediaKey key;
    unsigned virtualKey;
    int appCommand;
};
inline constexpr MediaKeyCodes kMediaKeyCodes[] = {
    {MediaKey::PlayPause, 0xB3, 14},
    {MediaKey::Stop, 0xB2, 13},
    {MediaKey::Next, 0xB0, 11},
    {MediaKey::Previous, 0xB1, 12},
};

// The row of `key`.
constexpr const MediaKeyCodes& codesOf(MediaKey key) {
    for (const MediaKeyCodes& codes : kMediaKeyCodes) {
        if (codes.key == key) {
            return codes;
        }
    }
    return kMediaKeyCodes[0];  // not reached: every key has its row (below)
}
static_assert(codesOf(MediaKey::PlayPause).key == MediaKey::PlayPause &&
                  codesOf(MediaKey::Stop).key == MediaKey::Stop &&
                  codesOf(MediaKey::Next).key == MediaKey::Next &&
                  codesOf(MediaKey::Previous).key == MediaKey::Previous,
              "a row for every media key");

std::optional<MediaKey> mediaKeyOfVirtualKey(unsigned virtualKey);
std::optional<MediaKey> mediaKeyOfAppCommand(int command);

void pressMediaKey(MediaKey key, MediaControls& controls);

}  // namespace morvane
