#pragma once

#include <atomic>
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

// Each of `paths` checked as Open File checks it from the rate button
// `selectedRate`, through `file` and without the board; a path refused from
// joining fails with why. `done` counts the paths checked so far. Any
// thread may run it, with a file object of its own.
std::vector<QueuedFile> checkListPaths(AudioFile& file, const std::vector<ListPath>& paths,
                                       int32_t selectedRate, std::atomic<size_t>* done = nullptr);

// The check of openList: ListPlayer::checkFiles when set (the window's runs
// off its thread), else checkListPaths on this thread.
std::vector<QueuedFile> checkedFiles(ListPlayer& player, const std::vector<ListPath>& paths);

// Removes the entries at `indices` (while no stream runs).
void removeFromList(ListPlayer& player, std::vector<size_t> indices);

}  // namespace morvane
