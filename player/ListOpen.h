#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "player/ListPaths.h"
#include "player/ListPlayer.h"

namespace morvane {

// Open File on `paths`, which replace the list, or with `append` go at its
// end. One file replacing the list is exactly Open File with that file
// chosen. Several are each checked without the board; one message box names
// those that fail with their messages, and Open File's rate request follows
// for the first that passes, which is loaded. Refused while a stream runs,
// unless appending.
void openList(ListPlayer& player, const std::vector<ListPath>& paths, bool append);

// Each of `paths` checked from the list's rate button, without the board; a
// path refused from joining fails with why.
std::vector<QueuedFile> checkedFiles(ListPlayer& player, const std::vector<ListPath>& paths);

// Removes the entries at `indices` (while no stream runs).
void removeFromList(ListPlayer& player, std::vector<size_t> indices);

}  // namespace morvane
