#include "player/ShellWord.h"

namespace morvane {

// A Windows file name cannot hold a double quote, so double quotes keep it in
// one piece for cmd.exe and PowerShell alike. Inside them cmd.exe still
// expands %NAME% and PowerShell expands $ and `; single quotes, which
// PowerShell keeps as they are, mean nothing to cmd.exe. A name with any of
// these characters has no form safe in both, so none is offered.
std::optional<std::string> shellWord(const std::string& text) {
    if (text.find_first_of("%$`") != std::string::npos) {
        return std::nullopt;
    }
    return "\"" + text + "\"";
}

}  // namespace morvane
