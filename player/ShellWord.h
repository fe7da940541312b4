#pragma once

#include <optional>
#include <string>

namespace morvane {

// `text` written as one word for this platform's command shells, so that a
// command shown to the user can be pasted as it stands and runs on exactly
// this file name. Nothing when no quoting is safe in every shell the user
// may paste it into.
std::optional<std::string> shellWord(const std::string& text);

}  // namespace morvane
