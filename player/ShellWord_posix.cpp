#include "player/ShellWord.h"

namespace morvane {

// Double quotes, as a user would type the name, when that keeps every
// character as it is. Inside double quotes a shell still expands $ and `,
// takes \ and " as escapes, and bash and zsh expand ! from the history; a name
// with any of these goes in single quotes instead, where nothing is special
// but the single quote itself, written '\''.
std::optional<std::string> shellWord(const std::string& text) {
    if (text.find_first_of("\"$`\\!") == std::string::npos) {
        return "\"" + text + "\"";
    }
    std::string word = "'";
    for (char c : text) {
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return word + "'";
}

}  // namespace morvane
