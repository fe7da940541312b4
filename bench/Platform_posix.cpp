/*
 * Reads the processor, wait and wall clocks behind the figures from POSIX calls, and adds two file
 * helpers. Both thread clocks and the wall clock go through readClock(), so they share nanoseconds
 * as the unit and -1 as the failure value. The counts are running totals, so a caller takes one
 * before and one after and subtracts.
 */
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "bench/Platform.h"

namespace morvane::bench {

namespace {

int64_t readClock(clockid_t clock) {
    timespec ts{};
    if (clock_gettime(clock, &ts) != 0) {
        return -1;
    }
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

int64_t currentThreadCpuNs() {
    return readClock(CLOCK_THREAD_CPUTIME_ID);
}

// The thread must not have been joined or detached yet, since its native handle has to name a live
// thread.
int64_t threadCpuNs(std::thread& thread) {
    clockid_t clock;
    if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0) {
        return -1;
    }
    return readClock(clock);
}

int64_t childrenCpuNs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ns = [](const timeval& tv) {
        // A timeval counts microseconds: 1 s and 250,000 us make 1,250,000,000 ns.
        return int64_t(tv.tv_sec) * 1000000000 + int64_t(tv.tv_usec) * 1000;
    };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

int64_t currentThreadWaits() {
#ifdef RUSAGE_THREAD
    rusage usage{};
    if (getrusage(RUSAGE_THREAD, &usage) == 0) {
        return usage.ru_nvcsw;
    }
#endif
    return -1;
}

void nameCurrentThread(const char* name) {
    pthread_setname_np(pthread_self(), name);
}

int64_t wallNs() {
    return readClock(CLOCK_MONOTONIC);
}

double rawSequentialRead(const std::string& path, uint32_t blockSize, uint64_t& bytesRead) {
    bytesRead = 0;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    std::vector<uint8_t> buffer(blockSize);
    bool ok = true;
    const int64_t t0 = wallNs();
    for (;;) {
        const ssize_t n = read(fd, buffer.data(), blockSize);
        // A signal can interrupt a read before it delivers anything; that is retried, not counted
        // as a failure.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // Zero is the end of the file; a negative count is an error and turns the result into
            // -1.
            ok = n == 0;
            break;
        }
        bytesRead += uint64_t(n);
    }
    const int64_t t1 = wallNs();
    close(fd);
    return ok ? double(t1 - t0) / 1e9 : -1;
}

bool extendSparse(const std::string& path, uint64_t bytes) {
    // Without O_CREAT the file must already exist.
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) {
        return false;
    }
    const bool ok = ftruncate(fd, off_t(bytes)) == 0;
    close(fd);
    return ok;
}

}  // namespace morvane::bench
