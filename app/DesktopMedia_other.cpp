#include "app/DesktopMedia.h"

#include "app/MorvaneDlg.h"
#include "app/WindowMediaControls.h"

namespace morvane {

// No media controls this platform's desktop would drive.
WindowMediaControls& attachDesktopMedia(CMorvaneDlg& window) {
    return *new WindowMediaControls(window);
}

}  // namespace morvane
