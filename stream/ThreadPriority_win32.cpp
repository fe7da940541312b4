#include <windows.h>

#include "stream/WorkerThread.h"

namespace morvane {

void raiseCurrentThreadPriority() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
}

}  // namespace morvane
