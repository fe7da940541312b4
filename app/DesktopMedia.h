#pragma once

namespace morvane {

class CMorvaneDlg;
class WindowMediaControls;

// Puts the window under the desktop's media controls: on Linux an MPRIS 2
// player on the session bus, on Windows the keyboard's media keys. Both are
// children of the window and go with it. The controls returned are the
// window's side of them.
WindowMediaControls& attachDesktopMedia(CMorvaneDlg& window);

}  // namespace morvane
