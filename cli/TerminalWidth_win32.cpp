#include <io.h>
#include <windows.h>

#include <algorithm>

#include "cli/TerminalWidth.h"

namespace morvane::cli {

namespace {

// A console gives no signal when it is resized: its width is asked.
size_t consoleColumns(int fd) {
    const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    if (console == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console, &info)) {
        return 0;
    }
    // Lines wrap at the buffer's width; the window may show less of it.
    const int window = info.srWindow.Right - info.srWindow.Left + 1;
    return static_cast<size_t>(std::max(0, std::min<int>(window, info.dwSize.X)));
}

}  // namespace

TerminalWidth::TerminalWidth(std::FILE* stream) : fd_(_fileno(stream)) {}

size_t TerminalWidth::columns() {
    columns_ = consoleColumns(fd_);
    asked_ = true;
    return columns_;
}

bool TerminalWidth::changed() const {
    return asked_ && consoleColumns(fd_) != columns_;
}

}  // namespace morvane::cli
