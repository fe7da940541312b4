#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cli/TextColumns.h"

namespace morvane::cli {

// What the progress line says: the bar's fill, the time, the file's name
// (empty for none) and whether the stream is paused.
struct ProgressParts {
    int64_t done = 0;  // of `span`, both as on the window's bar
    int64_t span = 1;
    std::string timeText;
    std::string name;
    bool paused = false;
};

// Width of the bar between its brackets, when the terminal has the room.
inline constexpr size_t kFullBarWidth = 40;

// The line "[###...] TIME NAME paused" in at most `columns` columns. Made
// for a terminal of `columns` + 1 or more: a line as wide as the terminal
// leaves the cursor past its last column, and the next carriage return goes
// to a new line on many terminals. Room is given up in this order: the
// bar narrows, the name is shortened in the middle, the bar goes, the name
// goes, and the rest is cut.
// A shortened name takes `ellipsis` (the console's by default).
std::string progressLine(const ProgressParts& parts, size_t columns,
                         const std::string& ellipsis = consoleEllipsis());

}  // namespace morvane::cli
