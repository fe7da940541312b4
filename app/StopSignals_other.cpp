#include "app/StopSignals.h"

namespace morvane {

// Windows sends a window program no such signals: the end of a session and
// Task Manager's End task reach it as window messages, which Qt turns into a
// close of the window.
void closeOnStopSignals(QWidget& /*window*/) {}

}  // namespace morvane
