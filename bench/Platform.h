#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace morvane::bench {

// CPU time the calling thread has used since it started, in nanoseconds.
int64_t currentThreadCpuNs();

// CPU time another live thread of this process has used, in nanoseconds; -1
// when the system cannot tell.
int64_t threadCpuNs(std::thread& thread);

// CPU time (user and system) of the child processes this process has
// waited for, in all, in nanoseconds.
int64_t childrenCpuNs();

// Times the calling thread has given up the processor to wait (voluntary
// context switches) since it started; -1 when the system cannot tell.
int64_t currentThreadWaits();

// Names the calling thread for profilers (at most 15 characters).
void nameCurrentThread(const char* name);

// Monotonic wall time in nanoseconds (the clock the stream is timed on).
int64_t wallNs();

// Reads the whole file front to back with plain read calls of `blockSize`
// bytes into one buffer. Returns the seconds taken, or -1.
double rawSequentialRead(const std::string& path, uint32_t blockSize, uint64_t& bytesRead);

// Makes `path` a file of exactly `bytes` bytes without writing them: the
// blocks stay unallocated. False on failure.
bool extendSparse(const std::string& path, uint64_t bytes);

}  // namespace morvane::bench
