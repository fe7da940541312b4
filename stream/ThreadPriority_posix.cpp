#include <pthread.h>
#include <sched.h>

#include <thread>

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

bool currentThreadMayRaisePriority() {
    // Try on a thread of its own, which ends with whatever it was granted.
    bool granted = false;
    std::thread probe([&granted] {
        raiseCurrentThreadPriority();
        granted = currentThreadPriorityRaised();
    });
    probe.join();
    return granted;
}

bool currentThreadPriorityRaised() {
    int policy = 0;
    sched_param param{};
    return pthread_getschedparam(pthread_self(), &policy, &param) == 0 && policy == SCHED_RR &&
           param.sched_priority == sched_get_priority_max(SCHED_RR);
}

}  // namespace morvane
