/*
 * Runs a program through posix_spawn and collects its output and status. The constructor prepares
 * pipes or a terminal, the standard input, arguments and environment, then starts the child and
 * keeps only the reading ends. finish() reads both streams together until they end or time runs
 * out, then reaps the child and sets `finished_`. A positive pid means the child was started, and
 * `finished_` means its pid must no longer be used; the destructor kills and reaps a child that
 * was never finished.
 */
#include "doubles/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace morvane::test {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll() takes a negative timeout as waiting without end. Part
// milliseconds are cut off, so 0.9 ms left counts as 0.
int msLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Opens a pseudo-terminal; returns the master and sets `slave`.
int openTerminal(int& slave) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        return -1;
    }
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the calling process.
    slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    return slave >= 0 ? master : -1;
}

// The null-terminated array of pointers into `strings` that spawning takes.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    // The pointers lead into the strings themselves, so `strings` must outlive the result and stay
    // unchanged until the spawn is done.
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

struct ChildProcess::Handles {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

// An early return or a failed spawn leaves pid at -1, which started(), sendSignal() and finish()
// all check.
ChildProcess::ChildProcess(const std::string& program, const Setup& setup,
                           const Redirects& redirects)
    : h_(new Handles) {
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0) {
        return;
    }
    if (setup.stderrIsTerminal) {
        err[0] = openTerminal(err[1]);
    } else if (pipe2(err, O_CLOEXEC) != 0) {
        err[0] = -1;
    }
    std::map<std::string, std::string> env = setup.env;
    if (setup.notice) {
        noticePath_ = newNoticePath();
        env["MORVANE_SIM_NOTIFY_PATH"] = noticePath_;
    }

    // The pipe on standard input holds what it carries before the child starts,
    // so the caller never waits for the child to read it.
    int in[2] = {-1, -1};
    if (redirects.stdinPipe && pipe2(in, O_CLOEXEC) == 0) {
        // Nobody reads this pipe yet, so a write beyond its capacity would block; room is asked
        // for the whole text plus 4096 bytes.
        fcntl(in[1], F_SETPIPE_SZ, int(redirects.stdinPipe->size()) + 4096);
        if (write(in[1], redirects.stdinPipe->data(), redirects.stdinPipe->size()) !=
            ssize_t(redirects.stdinPipe->size())) {
            close(in[0]);
            // After a short write the child gets `stdinFile` or /dev/null instead of part of the
            // text.
            in[0] = -1;
        }
        // The child sees end of file after the text only once no write end is left open.
        close(in[1]);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in[0] >= 0) {
        // The duplicate made by dup2 does not inherit close-on-exec, so the child keeps descriptor
        // 0 while the original closes at exec.
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    } else {
        const std::string from = redirects.stdinFile.empty() ? "/dev/null" : redirects.stdinFile;
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, from.c_str(), O_RDONLY, 0);
    }
    if (redirects.stdoutFile.empty()) {
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, redirects.stdoutFile.c_str(),
                                         O_WRONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);

    std::vector<std::string> argStore = {program};
    argStore.insert(argStore.end(), setup.args.begin(), setup.args.end());
    const std::vector<char*> argv = pointersTo(argStore);

    std::vector<std::string> envStore;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // A variable the setup also names is left out here, so the child gets one entry for it,
        // with the setup's value. "LANG=C" is compared by "LANG".
        if (env.count(entry.substr(0, entry.find('='))) == 0) {
            envStore.push_back(entry);
        }
    }
    for (const auto& [name, value] : env) {
        envStore.push_back(std::string(name).append("=").append(value));
    }
    const std::vector<char*> envp = pointersTo(envStore);

    pid_t pid = -1;
    if (err[0] >= 0 &&
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        h_->pid = pid;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copies by now. If the parent kept these write ends, finish() would
    // never read an end of file.
    for (int fd : {out[1], err[1], in[0]}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    // The child writes to the file, so nothing will come through this pipe; -1 makes finish()
    // treat standard output as already ended.
    if (!redirects.stdoutFile.empty()) {
        close(out[0]);
        out[0] = -1;
    }
    h_->out = out[0];
    h_->err = err[0];
}

ChildProcess::~ChildProcess() {
    // A finished child has been reaped and its pid may belong to another process, so only an
    // unfinished one is killed. The waitpid keeps it from staying a zombie.
    if (h_->pid > 0 && !finished_) {
        kill(h_->pid, SIGKILL);
        waitpid(h_->pid, nullptr, 0);
    }
    for (int fd : {h_->out, h_->err}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    removeNotice();
    delete h_;
}

bool ChildProcess::started() const {
    return h_->pid > 0;
}

void ChildProcess::sendSignal(int sig) {
    if (h_->pid > 0 && !finished_) {
        kill(h_->pid, sig);
    }
}

// A second call, or one for a child that never started, returns a default result with exitStatus
// -1.
ChildResult ChildProcess::finish(unsigned timeoutMs) {
    ChildResult result;
    if (h_->pid <= 0 || finished_) {
        return result;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Local copies: setting one to -1 marks that stream as ended, while the handles keep the
    // descriptors for the destructor to close.
    int fds[2] = {h_->out, h_->err};
    std::string* sinks[2] = {&result.out, &result.err};
    // Both streams are polled together, since a child blocked on one full pipe would never end the
    // other. poll() skips negative descriptors.
    while ((fds[0] >= 0 || fds[1] >= 0) && msLeft(deadline) > 0) {
        pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        // After EINTR both revents are still 0, so the loop below reads nothing and the wait
        // resumes with the time left.
        if (poll(p, 2, msLeft(deadline)) < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, not just POLLIN: a closed writer may be reported as
            // POLLHUP alone.
            if (fds[i] < 0 || p[i].revents == 0) {
                continue;
            }
            char buf[4096];
            const ssize_t n = read(fds[i], buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, size_t(n));
            } else if (n == 0 || errno != EINTR) {
                // End of file; a terminal whose other side is gone says EIO.
                fds[i] = -1;
            }
        }
    }
    // A stream still open here means its end was not reached. The killed child then reports
    // SIGKILL in `signal`, and exitStatus stays -1.
    if (fds[0] >= 0 || fds[1] >= 0) {
        result.timedOut = true;
        kill(h_->pid, SIGKILL);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, and is repeated when a signal interrupts it.
    while (wait4(h_->pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    finished_ = true;
    result.peakRssBytes = int64_t(usage.ru_maxrss) * 1024;  // Linux counts kilobytes
    if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

std::string selfExecutable() {
    std::error_code ec;
    // If the link cannot be read, the result is an empty string.
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

}  // namespace morvane::test
