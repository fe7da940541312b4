#include "player/ListPaths.h"

namespace morvane {

// Paths here are the system's bytes: a playlist's names are kept as they are.
std::string localTextToUtf8(const std::string& text) {
    return text;
}

}  // namespace morvane
