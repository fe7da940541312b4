#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stream/StreamHost.h"
#include "stream/StreamSource.h"

namespace morvane {

// Why a stream ended before its end; None when it played out or Stop ended it.
enum class StreamFailure { None, TooSmall, ReadError, DeviceLost, NotResponding, OutOfMemory };

// What a stream has to say once it has ended and the board is released.
struct StreamOutcome {
    StreamFailure failure = StreamFailure::None;
    uint32_t readCause = 0;            // with ReadError: the file layer's cause
    bool waitingShown = false;         // the wait for the file is still shown
    std::optional<std::string> gaps;   // the gap report, if the board had any
    std::vector<StreamMark> verdicts;  // of the files judged, in any order
};

// Tells `host` the window back as before Play, and why the stream ended: the
// wait for the file taken back, the bar and the play time reset, the gap
// report, the verdicts in stream order, the buttons, then the failure (a
// file too small is the front end's to say). A call that runs out of memory
// is skipped, and the user is told so once, in place of any other failure.
// Returns the failure told.
StreamFailure tellOutcome(StreamHost& host, StreamOutcome outcome);

}  // namespace morvane
