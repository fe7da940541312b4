#pragma once

#include <functional>
#include <string>
#include <vector>

#include "device/BoardLocation.h"
#include "texts/Texts.h"

namespace morvane {

// The status line for the boards on the bus, in bus order (inBusOrder): the
// first is the board the player would use, so the line names that one,
// "FX2LP board 04b4:1004 on bus 1 port 1.4", or says "No FX2LP board attached".
// A board on a link slower than high speed gets " (full speed)" or
// " (low speed)" after it.
std::string boardStatusText(const std::vector<BoardLocation>& boards);

// Follows which boards are attached, for a status line. It only ever lists
// the devices on the bus: it never opens a board, claims it or sends it
// anything, so it cannot get in the way of a command; and while paused (for
// the length of a stream) it does not even list.
class BoardWatch {
  public:
    using Listener = std::function<void(const std::string& status)>;

    virtual ~BoardWatch() = default;

    // `listener` is given the status line soon after, then again each time it
    // changes, on the watch's own thread. When setListener returns, the
    // previous listener is not running and will not be called again; an empty
    // function stops the calls.
    virtual void setListener(Listener listener) = 0;
    // From return until resume(), nothing is listed.
    virtual void pause() = 0;
    // Takes a look at once, then follows the bus as before.
    virtual void resume() = 0;
};

}  // namespace morvane
