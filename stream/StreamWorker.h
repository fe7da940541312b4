#pragma once

#include "stream/StreamHost.h"
#include "stream/StreamRequest.h"

namespace morvane {

// How a stream ended, for its host to act on.
enum class StreamEnd {
    Ended,         // stopped or failed: the worker has told the window
    PlayedOut,     // every byte of the stream went to the board
    FileTooSmall,  // the stream cannot fill the ring (tooSmallToStream): nothing was
                   // streamed, and the board was stopped and released; the front
                   // end says kMsgFileTooSmall
};

// The streaming thread's routine: sends what `request` plays to the board's
// bulk endpoint with kRingDepth transfers in flight, follows the stream on the
// window, and at the end stops the board and releases it.
StreamEnd playStream(StreamHost& host, StreamRequest request);

}  // namespace morvane
