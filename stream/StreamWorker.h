#pragma once

#include "stream/StreamHost.h"

namespace morvane {

// The status the process ends with after kMsgFileTooSmall: 0, unless a
// front end that plays several files in one process raises it to the worst
// status of the files before, which must not be lost.
void setFileTooSmallExitStatus(int status);

// The streaming thread's routine: sends the data chunk of the open file to the
// board's bulk endpoint with RING_DEPTH transfers in flight, follows the stream
// on the window, and at the end stops the board and releases it. Returns 1.
int StreamWorker(StreamHost& host);

}  // namespace morvane
