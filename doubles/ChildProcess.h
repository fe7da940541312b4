#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace morvane::test {

// How a child process ended and what it wrote.
struct ChildResult {
    int exitStatus = -1;  // -1 unless it exited
    int signal = 0;       // the signal that ended it, if one did
    bool timedOut = false;
    // Its largest resident set, by the kernel's account of that one child
    // (POSIX; 0 elsewhere). The kernel counts in it the resident set of the
    // process it was started from.
    int64_t peakRssBytes = 0;
    std::string out;
    std::string err;
};

// A program started in a child process with its standard output and error
// read by the caller. Extra environment variables are added to the caller's
// own.
class ChildProcess {
  public:
    struct Setup {
        std::vector<std::string> args;  // after the program's name
        std::map<std::string, std::string> env;
        bool stderrIsTerminal = false;  // a pseudo-terminal in place of a pipe (POSIX)
        // The child is told, in MORVANE_SIM_NOTIFY_PATH, a file to create
        // when it reaches the point the caller waits for (waitForNotice).
        bool notice = false;
    };
    // Where standard input comes from, and standard output goes if not to the
    // caller. POSIX only: on Windows a child with any of these is not started.
    struct Redirects {
        std::string stdinFile;                 // this file; /dev/null when empty
        std::optional<std::string> stdinPipe;  // or a pipe that carries this, then ends
        std::string stdoutFile;                // this file, opened for writing
    };

    ChildProcess(const std::string& program, const Setup& setup,
                 const Redirects& redirects = Redirects{});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const;
    // Waits for the child to create its notice file.
    bool waitForNotice(unsigned timeoutMs);
    // SIGINT and SIGTERM; on Windows SIGINT is a Ctrl-C in the child's console
    // and SIGTERM a Ctrl-Break.
    void sendSignal(int sig);
    // Reads everything the child writes until it ends, and collects its status.
    // A child still running after `timeoutMs` is killed.
    ChildResult finish(unsigned timeoutMs = 20000);

  private:
    static std::string newNoticePath();
    void removeNotice();

    struct Handles;
    Handles* h_;
    std::string noticePath_;
    bool finished_ = false;
};

ChildResult runChild(const std::string& program, const ChildProcess::Setup& setup,
                     const ChildProcess::Redirects& redirects = ChildProcess::Redirects{});

// The running program's own path, to run parts of it in a child.
std::string selfExecutable();

}  // namespace morvane::test
