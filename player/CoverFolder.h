#pragma once

#include <filesystem>

namespace morvane {

// The folder the copies of embedded covers go to: the user's own, which no
// other user can write to or swap for a link, made when first asked. Empty
// when there is none to be had.
std::filesystem::path coverFolder();

}  // namespace morvane
