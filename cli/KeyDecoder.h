#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cli/TerminalKeys.h"

namespace morvane::cli {

// Turns the bytes a terminal sends into the keys morvane-play answers. The
// arrows come as escape sequences, ESC [ A or, with the terminal's cursor keys
// in application mode, ESC O A; one may arrive split over two reads, so the
// decoder keeps its place between calls. A sequence it does not know (a
// function key, an arrow with Shift or Ctrl) is taken whole and left out, so
// none of its bytes reads as a key of its own.
class KeyDecoder {
  public:
    std::vector<TerminalKey> feed(const uint8_t* bytes, size_t n);

  private:
    enum class At { Text, Escape, Sequence };
    At at_ = At::Text;
    bool plain_ = true;  // the sequence so far has no parameters: an arrow
};

}  // namespace morvane::cli
