/*
 * Translates two Windows numberings of the media keys into one MediaKey, which pressMediaKey turns
 * into a call on the controls. Both routes therefore end in the same action: virtual key 0xB3 and
 * command 14 each lead to playPause.
 */
#include "app/MediaKeys.h"

namespace morvane {

namespace {

// winuser.h's values, here so the mapping builds and is tested everywhere;
// MediaKeys_win32.cpp checks them against the header.
constexpr unsigned kVkMediaNextTrack = 0xB0;
constexpr unsigned kVkMediaPrevTrack = 0xB1;
constexpr unsigned kVkMediaStop = 0xB2;
// These four codes also stand in kMediaVirtualKeys, the list registered as hot keys. The two must
// agree, or a registered key would map to nothing here.
constexpr unsigned kVkMediaPlayPause = 0xB3;
constexpr int kAppCommandNextTrack = 11;
constexpr int kAppCommandPreviousTrack = 12;
constexpr int kAppCommandStop = 13;
constexpr int kAppCommandPlayPause = 14;

}  // namespace

std::optional<MediaKey> mediaKeyOfVirtualKey(unsigned virtualKey) {
    switch (virtualKey) {
        case kVkMediaPlayPause:
            return MediaKey::PlayPause;
        case kVkMediaStop:
            return MediaKey::Stop;
        case kVkMediaNextTrack:
            return MediaKey::Next;
        case kVkMediaPrevTrack:
            return MediaKey::Previous;
        default:
            return std::nullopt;
    }
}

// Takes the bare command number, already extracted from the message. Any other command gives
// nullopt, which lets the caller pass the message on.
std::optional<MediaKey> mediaKeyOfAppCommand(int command) {
    switch (command) {
        case kAppCommandPlayPause:
            return MediaKey::PlayPause;
        case kAppCommandStop:
            return MediaKey::Stop;
        case kAppCommandNextTrack:
            return MediaKey::Next;
        case kAppCommandPreviousTrack:
            return MediaKey::Previous;
        default:
            return std::nullopt;
    }
}

void pressMediaKey(MediaKey key, MediaControls& controls) {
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
