#pragma once

#include <termios.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace morvane::test {

// A program run as from a terminal: in a session of its own whose
// controlling terminal is a pseudo-terminal, standard input, output and error
// all on it. The test types on the terminal's other side, reads what the
// program writes there (the progress line too), and looks at the terminal's
// mode from outside. Keys typed as the terminal's signal characters (Ctrl-C,
// Ctrl-\, Ctrl-Z) reach the program as the signals they stand for.
class TerminalChild {
  public:
    struct End {
        int exitStatus = -1;  // -1 unless it exited
        int signal = 0;       // the signal that ended it
        bool timedOut = false;
    };

    // `columns`: the terminal's width as the program starts; 0 leaves the
    // pseudo-terminal's own (which tells none).
    TerminalChild(const std::string& program, const std::vector<std::string>& args,
                  unsigned short columns = 0);
    ~TerminalChild();
    TerminalChild(const TerminalChild&) = delete;
    TerminalChild& operator=(const TerminalChild&) = delete;

    bool started() const { return pid_ > 0; }
    // Types `keys` on the terminal.
    void type(const std::string& keys);
    void sendSignal(int sig);
    // Resizes the terminal, as a user drags its window: the program gets
    // SIGWINCH.
    void resize(unsigned short columns, unsigned short rows = 24);
    // The terminal's mode now, and as it was before the program started.
    termios mode() const;
    const termios& modeBefore() const { return before_; }
    // Everything the program has written to the terminal so far.
    std::string output() const;
    // Waits until the program has written `text` after `from` characters of
    // its output; the place after it, or npos when it did not come in time.
    size_t waitForOutput(const std::string& text, unsigned timeoutMs, size_t from = 0) const;
    // Waits until the program is stopped (Ctrl-Z).
    bool waitStopped(unsigned timeoutMs);
    // Waits for the program to end; kills it when it has not after `timeoutMs`.
    End finish(unsigned timeoutMs = 20000);

  private:
    void readTerminal();

    int master_ = -1;
    int slave_ = -1;  // held, so the mode can be read after the program ends
    pid_t pid_ = -1;
    termios before_{};
    bool ended_ = false;
    mutable std::mutex mutex_;
    mutable std::condition_variable wrote_;
    std::string output_;
    bool stopReading_ = false;
    std::thread reader_;
};

// The parts of a terminal's mode a program changes to read keys.
bool sameMode(const termios& a, const termios& b);

}  // namespace morvane::test
