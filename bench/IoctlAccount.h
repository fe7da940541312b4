#pragma once

#include <atomic>
#include <cstdint>

namespace morvane::bench {

// What the threads of a streaming process spent inside ioctl calls, kept by
// the preloaded ioctl account (IoctlAccount_linux.cpp) in a file the bench
// maps too, so that it can read the account while the process runs. Under
// umockdev each usbfs ioctl is a conversation with the board's thread over a
// socket, far dearer than the kernel's call; this is that part of the
// process's CPU time and waits.
struct IoctlAccount {
    std::atomic<int64_t> calls{0};
    std::atomic<int64_t> cpuNs{0};
    std::atomic<int64_t> waits{0};  // voluntary context switches inside the calls
};
static_assert(std::atomic<int64_t>::is_always_lock_free, "shared between processes");

// The environment variable that names the account's file.
inline constexpr const char* kIoctlAccountVariable = "MORVANE_BENCH_IOCTL_ACCOUNT";

}  // namespace morvane::bench
