// Preloaded ahead of umockdev's library into the streaming processes the
// libusb figure measures: every ioctl passes through here on its way to the
// emulation, and the thread's CPU time (its CPU clock, as exact as the
// kernel's account the bench reads) and waits across the call are added to
// the account named by MORVANE_BENCH_IOCTL_ACCOUNT.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>

#include "bench/IoctlAccount.h"

namespace {

using morvane::bench::IoctlAccount;

using IoctlFunction = int (*)(int, unsigned long, void*);

IoctlAccount* mapAccount() {
    const char* path = std::getenv(morvane::bench::kIoctlAccountVariable);
    if (path == nullptr) {
        return nullptr;
    }
    const int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    void* p = mmap(nullptr, sizeof(IoctlAccount), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    return p == MAP_FAILED ? nullptr : static_cast<IoctlAccount*>(p);
}

int64_t threadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

// Every ioctl the bench's children make carries at most one argument, which
// fits in a pointer.
extern "C" int ioctl(int fd, unsigned long request, ...) {
    static const auto next = reinterpret_cast<IoctlFunction>(dlsym(RTLD_NEXT, "ioctl"));
    static IoctlAccount* const account = mapAccount();
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    if (account == nullptr) {
        return next(fd, request, arg);
    }
    rusage before{}, after{};
    getrusage(RUSAGE_THREAD, &before);
    const int64_t cpu0 = threadCpuNs();
    const int result = next(fd, request, arg);
    const int error = errno;
    const int64_t cpu1 = threadCpuNs();
    getrusage(RUSAGE_THREAD, &after);
    account->calls.fetch_add(1, std::memory_order_relaxed);
    account->cpuNs.fetch_add(cpu1 - cpu0, std::memory_order_relaxed);
    account->waits.fetch_add(after.ru_nvcsw - before.ru_nvcsw, std::memory_order_relaxed);
    errno = error;
    return result;
}
