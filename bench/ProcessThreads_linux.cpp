/*
 * Accounts for processor time and voluntary waits thread by thread from Linux's /proc.
 * threadAccounts() takes a snapshot by reading one task directory after another, so its entries
 * are not all from the same instant. threadsDone() then matches two snapshots by thread id and
 * sums the differences.
 */
#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/ProcessThreads.h"

namespace morvane::bench {

namespace {

// The first field of a task's schedstat: nanoseconds on a processor, as
// exact as the thread CPU clocks (stat's tick counts are 10 ms coarse).
int64_t readCpuNs(const std::string& task) {
    // A thread that has ended has no file to open; the -1 makes threadAccounts() leave it out.
    FILE* f = std::fopen((task + "/schedstat").c_str(), "r");
    if (f == nullptr) {
        return -1;
    }
    long long ns = -1;
    if (std::fscanf(f, "%lld", &ns) != 1) {
        ns = -1;
    }
    std::fclose(f);
    return ns;
}

int64_t readWaits(const std::string& task) {
    FILE* f = std::fopen((task + "/status").c_str(), "r");
    if (f == nullptr) {
        return -1;
    }
    char line[256];
    long long waits = -1;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        // The pattern must match from the start of the line, so the "nonvoluntary_ctxt_switches"
        // line is not taken for this one.
        if (std::sscanf(line, "voluntary_ctxt_switches: %lld", &waits) == 1) {
            break;
        }
    }
    std::fclose(f);
    return waits;
}

}  // namespace

std::vector<ThreadAccount> threadAccounts(int pid) {
    const std::string base =
        pid == 0 ? std::string("/proc/self/task") : "/proc/" + std::to_string(pid) + "/task";
    std::vector<ThreadAccount> out;
    DIR* dir = opendir(base.c_str());
    if (dir == nullptr) {
        return out;
    }
    while (const dirent* entry = readdir(dir)) {
        // Passes over "." and ".."; the thread directories are named by number.
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
            continue;
        }
        const std::string task = base + "/" + entry->d_name;
        ThreadAccount a;
        a.tid = std::atoi(entry->d_name);
        a.cpuNs = readCpuNs(task);
        a.waits = readWaits(task);
        if (a.cpuNs >= 0 && a.waits >= 0) {  // else it ended while being read
            out.push_back(a);
        }
    }
    closedir(dir);
    return out;
}

int currentThreadId() {
    // The kernel's id, the same number that names the directory under task, which pthread_self()
    // would not give.
    return int(syscall(SYS_gettid));
}

// With thread 7 at 100 ns before, and 7 at 250 ns and 9 at 40 ns after, cpuNs is 150 + 40 = 190
// and threads is 2. The default exceptTid of 0 leaves nobody out, as no listed thread has id 0.
ThreadsDone threadsDone(const std::vector<ThreadAccount>& before,
                        const std::vector<ThreadAccount>& after, int exceptTid) {
    ThreadsDone done;
    for (const ThreadAccount& a : after) {
        if (a.tid == exceptTid) {
            continue;
        }
        ++done.threads;
        auto was = std::find_if(before.begin(), before.end(),
                                [&](const ThreadAccount& b) { return b.tid == a.tid; });
        done.cpuNs += a.cpuNs - (was != before.end() ? was->cpuNs : 0);
        done.waits += a.waits - (was != before.end() ? was->waits : 0);
    }
    for (const ThreadAccount& b : before) {
        if (b.tid != exceptTid &&
            std::none_of(after.begin(), after.end(),
                         [&](const ThreadAccount& a) { return a.tid == b.tid; })) {
            ++done.ended;
        }
    }
    return done;
}

}  // namespace morvane::bench
