#pragma once

#include <optional>

#include "app/MediaControls.h"

namespace morvane {

// The keyboard's media keys, and what each does.
enum class MediaKey { PlayPause, Stop, Next, Previous };

// Windows' virtual-key codes of the media keys (VK_MEDIA_*), and the
// WM_APPCOMMAND commands that stand for them (APPCOMMAND_MEDIA_*).
std::optional<MediaKey> mediaKeyOfVirtualKey(unsigned virtualKey);
std::optional<MediaKey> mediaKeyOfAppCommand(int command);
inline constexpr unsigned kMediaVirtualKeys[] = {0xB3, 0xB2, 0xB0, 0xB1};

void pressMediaKey(MediaKey key, MediaControls& controls);

}  // namespace morvane
