#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace morvane::test {

// How a child process ended and what it wrote.
struct ChildResult {
    int exitStatus = -1;  // -1 unless it exited
    int signal = 0;       // the signal that ended it, if one did
    bool timedOut = false;
    std::string out;
    std::string err;
};

// A program started in a child process with its standard output and error
// read by the test. Extra environment variables are added to the test's own.
class ChildProcess {
  public:
    struct Setup {
        std::vector<std::string> args;  // after the program's name
        std::map<std::string, std::string> env;
        bool stderrIsTerminal = false;  // a pseudo-terminal in place of a pipe
        bool noticePipe = false;        // a pipe on the child's descriptor 3
    };

    ChildProcess(const std::string& program, const Setup& setup);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // Waits for a byte on the notice pipe.
    bool waitForNotice(unsigned timeoutMs);
    void sendSignal(int sig);
    // Reads everything the child writes until it ends, and collects its status.
    // A child still running after `timeoutMs` is killed.
    ChildResult finish(unsigned timeoutMs = 20000);

    // The child's descriptor the notice pipe is on.
    static constexpr int kNoticeFd = 3;

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    int notice_ = -1;
    bool finished_ = false;
};

ChildResult runChild(const std::string& program, const ChildProcess::Setup& setup);

}  // namespace morvane::test
