#include <unistd.h>

#include "cli/Console.h"

namespace morvane::cli {

bool isTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) == 1;
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    // The arguments are already in the locale's encoding, which is UTF-8 here.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::string programName(int argc, char** argv) {
    std::string name = argc > 0 && argv[0] != nullptr ? argv[0] : "morvane-play";
    const size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace morvane::cli
