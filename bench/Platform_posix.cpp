#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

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

int64_t threadCpuNs(std::thread& thread) {
    clockid_t clock;
    if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0) {
        return -1;
    }
    return readClock(clock);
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

StartedChild::StartedChild(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env) {
    int pipeFds[2];
    if (argv.empty() || pipe(pipeFds) != 0) {
        return;
    }
    // Everything the child needs is built before fork: after it, only calls
    // that are safe in a child of a threaded process are made.
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    // An entry of `env` takes the place of the inherited one of its name.
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        if (std::none_of(env.begin(), env.end(), [&](const std::string& x) {
                return x.compare(0, name.size(), name) == 0;
            })) {
            envStrings.push_back(entry);
        }
    }
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : envStrings) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    startedNs_ = wallNs();
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return;
    }
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        dup2(pipeFds[1], STDERR_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) {
            dup2(devNull, STDIN_FILENO);
        }
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(pipeFds[1]);
    pid_ = pid;
    output_ = pipeFds[0];
}

StartedChild::~StartedChild() {
    if (pid_ > 0) {
        kill();
        finish();
    }
}

void StartedChild::kill() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
    }
}

ChildRun StartedChild::finish() {
    ChildRun run;
    if (pid_ <= 0) {
        return run;
    }
    run.started = true;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(output_, buf, sizeof buf);
        if (n > 0) {
            run.output.append(buf, size_t(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(output_);
    output_ = -1;
    int status = 0;
    rusage usage{};
    while (wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    run.wallSeconds = double(wallNs() - startedNs_) / 1e9;
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakRssBytes = int64_t(usage.ru_maxrss) * 1024;  // Linux counts kilobytes
    return run;
}

ChildRun runChild(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    return StartedChild(argv, env).finish();
}

std::string ownExecutable() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) {
        return {};
    }
    return std::string(buf, size_t(n));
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
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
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
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) {
        return false;
    }
    const bool ok = ftruncate(fd, off_t(bytes)) == 0;
    close(fd);
    return ok;
}

}  // namespace morvane::bench
