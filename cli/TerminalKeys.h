#pragma once

#include <memory>
#include <vector>

namespace morvane::cli {

// The keys morvane-play answers while a stream plays.
enum class TerminalKey {
    PauseResume,  // Space
    Back10,       // Left
    Forward10,    // Right
    Back60,       // Down
    Forward60,    // Up
    Next,         // n
    Previous,     // p
    Quit,         // q: as Ctrl-C
};

// Standard input as a keyboard, when it is a terminal (a console on
// Windows) in the foreground: its mode is changed so that each key arrives as
// it is pressed and is not echoed, and restored when the object goes and on
// every other way out of the program (see TerminalMode.h). Ctrl-C still
// reaches the program as a signal. Elsewhere the object does nothing, and
// standard input is left alone.
class TerminalKeys {
  public:
    TerminalKeys();
    ~TerminalKeys();
    TerminalKeys(const TerminalKeys&) = delete;
    TerminalKeys& operator=(const TerminalKeys&) = delete;

    // Whether standard input is taken as a keyboard.
    bool active() const;
    // True when a key waits to be taken; never waits itself.
    bool waiting();
    // The keys pressed since the last call, in order; never waits.
    std::vector<TerminalKey> take();
    // Gives the terminal its own mode back now: the program is ending.
    void release();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace morvane::cli
