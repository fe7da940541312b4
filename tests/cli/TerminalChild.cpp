/*
 * Runs a program on a new pseudo-terminal and collects what it writes there. The constructor opens
 * both sides, spawns the child and starts a thread that appends the master side's bytes to
 * output_, while the test types, signals and waits from its own thread. The mutex guards output_
 * and stopReading_, which both threads use. finish() reaps the child, stops the thread and drains
 * the remaining bytes itself; the destructor does the killing and joining when finish() has not.
 */
#include "tests/cli/TerminalChild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>

extern char** environ;

namespace morvane::test {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

TerminalChild::TerminalChild(const std::string& program, const std::vector<std::string>& args,
                             unsigned short columns) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        return;
    }
    const std::string slavePath = ptsname(master_);
    // O_NOCTTY keeps the test process from taking this terminal as its own. While this descriptor
    // is open, the master side also sees no hangup when the child exits.
    slave_ = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        return;
    }
    tcgetattr(slave_, &before_);
    // Set before the spawn, so the program finds this width at its first query.
    if (columns > 0) {
        resize(columns);
    }

    // A new session, whose first terminal opened becomes its controlling one.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, slavePath.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);

    std::vector<std::string> store = {program};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of store, so store must be complete first: growing it later
    // could move them.
    for (std::string& s : store) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ) == 0) {
        pid_ = pid;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // Started even when the spawn failed; the destructor joins it then, as finish() returns early
    // without a child.
    reader_ = std::thread([this] { readTerminal(); });
}

TerminalChild::~TerminalChild() {
    // Once finish() has reaped the child its pid may belong to another process, so ended_ bars a
    // further kill.
    if (pid_ > 0 && !ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopReading_ = true;
    }
    // Joined before the descriptors close, since the thread polls master_. It is not joinable
    // after finish(), or when the constructor returned before starting it.
    if (reader_.joinable()) {
        reader_.join();
    }
    for (int fd : {master_, slave_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void TerminalChild::readTerminal() {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopReading_) {
                return;
            }
        }
        pollfd p{master_, POLLIN, 0};
        // The 20 ms limit lets a silent terminal still notice stopReading_ soon.
        if (poll(&p, 1, 20) <= 0 || (p.revents & POLLIN) == 0) {
            continue;
        }
        char buf[4096];
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            output_.append(buf, size_t(n));
            wrote_.notify_all();
        }
    }
}

void TerminalChild::type(const std::string& keys) {
    if (master_ >= 0) {
        (void)!write(master_, keys.data(), keys.size());
    }
}

void TerminalChild::sendSignal(int sig) {
    if (pid_ > 0 && !ended_) {
        kill(pid_, sig);
    }
}

void TerminalChild::resize(unsigned short columns, unsigned short rows) {
    const winsize size{rows, columns, 0, 0};
    ioctl(master_, TIOCSWINSZ, &size);
}

termios TerminalChild::mode() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
}

std::string TerminalChild::output() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
}

size_t TerminalChild::waitForOutput(const std::string& text, unsigned timeoutMs,
                                    size_t from) const {
    std::unique_lock<std::mutex> lock(mutex_);
    size_t at = std::string::npos;
    // The search runs before the first wait, so text already there is found at once. A match of 3
    // characters at 10 returns 13, which can serve as `from` for the next wait.
    wrote_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        at = output_.find(text, from);
        return at != std::string::npos;
    });
    return at == std::string::npos ? at : at + text.size();
}

bool TerminalChild::waitStopped(unsigned timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        int status = 0;
        // WUNTRACED makes waitpid report a stopped child as well as an ended one; WNOHANG keeps
        // the deadline in force.
        const pid_t got = waitpid(pid_, &status, WNOHANG | WUNTRACED);
        if (got == pid_ && WIFSTOPPED(status)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TerminalChild::End TerminalChild::finish(unsigned timeoutMs) {
    End end;
    if (pid_ <= 0 || ended_) {
        return end;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    for (;;) {
        const pid_t got = waitpid(pid_, &status, WNOHANG);
        if (got == pid_) {
            break;
        }
        // Zero means still running and EINTR is retried; on another error ended_ stays false and
        // the reader is left to the destructor.
        if (got < 0 && errno != EINTR) {
            return end;
        }
        if (Clock::now() >= deadline) {
            end.timedOut = true;
            kill(pid_, SIGKILL);
            // This wait blocks until the killed child is reaped, and its status then normally
            // yields SIGKILL in end.signal beside timedOut.
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ended_ = true;
    // What it wrote last is in the terminal's buffer: read it all now.
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopReading_ = true;
    }
    // With the thread gone, the loop below is the sole reader, so the last bytes are appended in
    // order.
    reader_.join();
    for (;;) {
        pollfd p{master_, POLLIN, 0};
        char buf[4096];
        ssize_t n = 0;
        // Polling with no timeout comes first because a read on an empty terminal would block
        // while slave_ is open.
        if (poll(&p, 1, 0) <= 0 || (n = read(master_, buf, sizeof buf)) <= 0) {
            break;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        output_.append(buf, size_t(n));
    }
    if (WIFEXITED(status)) {
        end.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
    }
    return end;
}

bool sameMode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

}  // namespace morvane::test
