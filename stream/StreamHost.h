#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "device/DeviceLink.h"
#include "stream/FeedTally.h"
#include "stream/TransportRequests.h"

namespace morvane {

// What a stream of several files says of one as the board reaches it.
enum class RunFileShown {
    Plays,    // its first byte is submitted: it plays from here on
    LeftOut,  // it is not played; messages saying why follow
};

// Where the stream stands, in the file the board plays.
struct StreamPlace {
    size_t index = 0;           // the file's place among the stream's files
    uint64_t micros = 0;        // into the file, of what the board took
    uint64_t lengthMicros = 0;  // the file's play time; 0 when not known
    // The moves of the stream the worker had taken (TransportRequests): the
    // place, and the bar and time told with it, are from after those.
    uint64_t moves = 0;
};

// The player as the streaming worker sees it, and all the worker knows of it:
// the board Play hands over, the Stop request, and the worker's window calls.
// The player's state provides it (PlayerState); what a stream plays comes
// with its request (StreamRequest).
class StreamHost {
  public:
    explicit StreamHost(UsbLayer& usb) : link(usb) {}
    StreamHost(const StreamHost&) = delete;
    StreamHost& operator=(const StreamHost&) = delete;

    DeviceLink link;  // open, with its bulk endpoint chosen, from Play on
    // Stop, pause, resume and the moves to a new place.
    TransportRequests requests;
    // Called on the worker after every abort the stream counted (a pause, a
    // resume, a move, a stall recovered, Stop), with how the board feed
    // stands: for a watch of the stream, such as a test's. Set before Play.
    std::function<void(const FeedTally&)> abortCounted;

    // The window calls. Each is carried out on the user-interface thread.
    //
    // While the board plays they go one way: the worker hands them over and
    // goes on at once, whatever the window or the terminal is doing. The
    // position and the range are a state of which the newest wins; a file
    // named, a message about a file and the wait for the file are kept, in
    // order. The worker waits for the front end in two places only, and
    // neither can cost audio:
    //  - readControls(), before the first block: the board has nothing to
    //    play yet, and Play's start request must precede the first block;
    //  - the calls once the stream has ended (resetProgress() and those after
    //    it): the board has been stopped and released before them, so a busy
    //    front end only delays what the window says, never the stop request.

    // Reads every bound control back into the player's state. Made first,
    // it waits until Play has returned and sent its start request.
    virtual void readControls() = 0;
    virtual void setProgressRange(int32_t min, int32_t max) = 0;
    // After a completed block: the bar at `pos`, the time display at
    // `remainingSeconds`, where the stream stands now, and every bound
    // control rewritten from the state.
    virtual void showProgress(int32_t pos, uint32_t remainingSeconds, const StreamPlace& place) = 0;
    // Once the stream has ended and the board is released: the bar back at 0
    // and the file's play time shown again, then Open File and Play enabled
    // and Stop disabled.
    virtual void resetProgress() = 0;
    virtual void restoreButtons() = 0;
    virtual void showMessage(const std::string& text) = 0;
    // A line for the user that is no failure (PlayerView::showNotice).
    virtual void showNotice(const std::string& text) = 0;
    // How the stream's file `index` (a FLAC file) played, once the stream
    // has ended: bit-exact, or `damaged` with its frames and seconds.
    virtual void showVerdict(size_t index, const std::string& text, bool damaged) = 0;
    // The file could not be read: says so with the file's path and `cause`.
    virtual void showReadError(uint32_t cause) = 0;
    // In a stream of several files: its file `index` (its place among the
    // stream's files) plays from here on, or is left out.
    virtual void showRunFile(size_t index, RunFileShown shown) = 0;
    // A message about the stream's file `index`: left out, or not readable
    // further.
    virtual void showFileMessage(size_t /*index*/, const std::string& text) { showMessage(text); }
    // The stream's first block waits for the file (`waiting`), or no longer.
    virtual void showWaitingForFile(bool waiting) = 0;

    // A window call that runs out of memory throws std::bad_alloc.

  protected:
    ~StreamHost() = default;
};

}  // namespace morvane
