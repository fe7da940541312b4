#pragma once

#include "stream/StreamHost.h"
#include "stream/StreamRequest.h"

namespace morvane {

// The streaming thread's routine: sends what `request` plays to the board's
// bulk endpoint with kRingDepth transfers in flight, follows the stream on the
// window, and at the end stops the board and releases it.
StreamEnd playStream(StreamHost& host, StreamRequest request);

}  // namespace morvane
