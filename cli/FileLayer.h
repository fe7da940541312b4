#pragma once

#include <memory>

#include "wave/AudioFile.h"

namespace morvane::cli {

// The file layer the player reads and streams through. The program is linked
// with one implementation: the local file system in the shipped program.
std::unique_ptr<AudioFile> makeFileLayer();

}  // namespace morvane::cli
