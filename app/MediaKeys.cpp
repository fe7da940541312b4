/*
 * Both lookups search kMediaKeyCodes and give nothing for a code without a row, so the Windows
 * event filter leaves such an app command unanswered; pressMediaKey then turns a found key into
 * one call on the controls.
 */
#include "app/MediaKeys.h"

namespace morvane {

std::optional<MediaKey> mediaKeyOfVirtualKey(unsigned virtualKey) {
    for (const MediaKeyCodes& codes : kMediaKeyCodes) {
        if (codes.virtualKey == virtualKey) {
            return codes.key;
        }
    }
    return std::nullopt;
}

// The command must already be extracted from the message's lParam: 14 gives PlayPause, 0 gives
// nothing.
std::optional<MediaKey> mediaKeyOfAppCommand(int command) {
    for (const MediaKeyCodes& codes : kMediaKeyCodes) {
        if (codes.appCommand == command) {
            return codes.key;
        }
    }
    return std::nullopt;
}

void pressMediaKey(MediaKey key, MediaControls& controls) {
    // No default case: a key added to MediaKey does nothing here until it gets its own.
    switch (key) {
        case MediaKey::PlayPause:
            controls.playPause();
            break;
        case MediaKey::Stop:
            controls.stop();
            break;
        case MediaKey::Next:
            controls.next();
            break;
        case MediaKey::Previous:
            controls.previous();
            break;
    }
}

}  // namespace morvane
