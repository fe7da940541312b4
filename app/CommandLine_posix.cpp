#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/CommandLine.h"

namespace morvane {

bool showCommandLineText(const std::string& program, const std::string& text) {
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) {
        return true;
    }
    const int error = errno;
    std::fprintf(stderr, "%s: write error on standard output: %s\n", program.c_str(),
                 std::strerror(error));
    return false;
}

}  // namespace morvane
