#pragma once

#include <cstddef>
#include <cstdio>

namespace morvane::cli {

// The width of the terminal a stream writes to, followed as the user
// resizes it (SIGWINCH on POSIX; the console is asked each time on
// Windows). 0 when the width cannot be had.
class TerminalWidth {
  public:
    explicit TerminalWidth(std::FILE* stream);

    size_t columns();
    // Whether the width may have changed since columns() last answered.
    // Cheap: called every time the user-interface thread wakes.
    bool changed() const;

  private:
    int fd_;
    [[maybe_unused]] unsigned seen_ = 0;  // the resizes counted when columns() last asked (POSIX)
    size_t columns_ = 0;
    bool asked_ = false;
};

}  // namespace morvane::cli
