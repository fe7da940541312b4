#pragma once

#include <vector>

#include "player/ListPaths.h"
#include "player/PlayQueue.h"
#include "wave/AudioFile.h"

class QWidget;

namespace morvane {

// Lists this long are checked on a thread of their own, with a progress
// box over `window` while the window goes on answering; shorter ones take
// no time worth showing.
inline constexpr size_t kFilesCheckedOnThisThread = 32;

// The checks of the paths joining the window's list (checkListPaths) through
// `files`, or off this thread through a file object of its own, from the
// rate button `selectedRate`.
std::vector<QueuedFile> checkJoiningFiles(QWidget& window, AudioFile& files,
                                          const std::vector<ListPath>& paths, int32_t selectedRate);

}  // namespace morvane
