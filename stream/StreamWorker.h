#pragma once

#include "stream/StreamHost.h"

namespace morvane {

// How a stream ended, for its host to act on.
enum class StreamEnd {
    Ended,         // played, stopped or failed: the worker has told the window
    FileTooSmall,  // the file cannot fill the ring (fileTooSmall): nothing was
                   // streamed and the board was released without a stop; a
                   // front end says kMsgFileTooSmall and ends the program
};

// The streaming thread's routine: sends the data chunk of the open file to the
// board's bulk endpoint with kRingDepth transfers in flight, follows the stream
// on the window, and at the end stops the board and releases it.
StreamEnd StreamWorker(StreamHost& host);

}  // namespace morvane
