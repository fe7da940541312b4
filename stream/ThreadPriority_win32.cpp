/*
 * Raises the calling thread to one fixed Win32 priority level and reports it as raised only at
 * exactly that level.
 */
#include <windows.h>

#include "stream/WorkerThread.h"

namespace morvane {

void raiseCurrentThreadPriority() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
}

bool currentThreadMayRaisePriority() {
    return true;  // THREAD_PRIORITY_HIGHEST needs no privilege
}

bool currentThreadPriorityRaised() {
    return GetThreadPriority(GetCurrentThread()) == THREAD_PRIORITY_HIGHEST;
}

}  // namespace morvane
