#include <pthread.h>
#include <sched.h>

#include "stream/WorkerThread.h"

namespace morvane {

void raiseCurrentThreadPriority() {
    // Real-time round-robin scheduling needs a privilege or an rtprio limit;
    // an ordinary user without either keeps the normal policy.
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_RR);
    if (param.sched_priority < 0) {
        return;
    }
    pthread_setschedparam(pthread_self(), SCHED_RR, &param);
}

}  // namespace morvane
