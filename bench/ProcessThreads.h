#pragma once

#include <cstdint>
#include <vector>

namespace morvane::bench {

// One thread as the kernel accounts for it.
struct ThreadAccount {
    int tid = 0;
    int64_t cpuNs = 0;  // time on a processor, user and system
    int64_t waits = 0;  // voluntary context switches: times it gave up the processor to wait
};

// Every thread of process `pid` (0: this process) at this moment. Empty when
// the system cannot tell.
std::vector<ThreadAccount> threadAccounts(int pid);

// The calling thread's id, as threadAccounts() names it.
int currentThreadId();

// What a set of threads did between two accounts: the threads present in
// both by their difference, a thread that started in between by all it has
// done. `ended` counts threads that were gone by the second account, whose
// share in between is lost.
struct ThreadsDone {
    int64_t cpuNs = 0;
    int64_t waits = 0;
    int threads = 0;  // threads in the second account
    int ended = 0;
};
ThreadsDone threadsDone(const std::vector<ThreadAccount>& before,
                        const std::vector<ThreadAccount>& after, int exceptTid = 0);

}  // namespace morvane::bench
