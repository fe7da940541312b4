#pragma once

#include <string>

#include "wave/FlacTags.h"

namespace morvane {

// A file of the picture's bytes that any program of the user may read, for
// the desktop's media controls, which take a cover as a file: the same
// picture is written once, in the user's own folder (coverFolder). Empty
// when it cannot be written.
std::string readableCoverCopy(const FlacPicture& picture);

}  // namespace morvane
