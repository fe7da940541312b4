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

// Times the calling thread has given up the processor to wait (voluntary
// context switches) since it started; -1 when the system cannot tell.
int64_t currentThreadWaits();

// Names the calling thread for profilers (at most 15 characters).
void nameCurrentThread(const char* name);

// Monotonic wall time in nanoseconds (the clock the stream is timed on).
int64_t wallNs();

// What one child process did.
struct ChildRun {
    bool started = false;
    int exitStatus = -1;       // exit code, or -1 when it did not exit normally
    int64_t peakRssBytes = 0;  // its largest resident set
    double wallSeconds = 0;
    std::string output;  // standard output and standard error together
};

// A child process running `argv` (argv[0] is the program's path) with this
// process's environment and the entries `env` ("NAME=value", in place of any
// inherited NAME), standard input from /dev/null and its output
// kept for finish().
class StartedChild {
  public:
    explicit StartedChild(const std::vector<std::string>& argv,
                          const std::vector<std::string>& env = {});
    ~StartedChild();  // kills and collects a child not finished
    StartedChild(const StartedChild&) = delete;
    StartedChild& operator=(const StartedChild&) = delete;

    // The child's process id, or -1 when it could not be started.
    int pid() const { return pid_; }
    void kill();
    // Waits for the child, with its own peak resident set taken from the
    // kernel's account of that child alone. Its output must fit in a pipe's
    // buffer until then.
    ChildRun finish();

  private:
    int pid_ = -1;
    int output_ = -1;
    int64_t startedNs_ = 0;
};

// Runs `argv` and waits for it (StartedChild, finished at once).
ChildRun runChild(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

// The running program's own path.
std::string ownExecutable();

// Reads the whole file front to back with plain read calls of `blockSize`
// bytes into one buffer. Returns the seconds taken, or -1.
double rawSequentialRead(const std::string& path, uint32_t blockSize, uint64_t& bytesRead);

// Makes `path` a file of exactly `bytes` bytes without writing them: the
// blocks stay unallocated. False on failure.
bool extendSparse(const std::string& path, uint64_t bytes);

}  // namespace morvane::bench
