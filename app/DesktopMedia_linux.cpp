/*
 * Creates the window's media controls first, because the MPRIS service is built on them and drives
 * them.
 */
#include "app/DesktopMedia.h"

#include "app/MorvaneDlg.h"
#include "app/MprisService.h"
#include "app/WindowMediaControls.h"

namespace morvane {

WindowMediaControls& attachDesktopMedia(CMorvaneDlg& window) {
    auto* controls = new WindowMediaControls(window);
    new MprisService(*controls, controls);
    return *controls;
}

}  // namespace morvane
