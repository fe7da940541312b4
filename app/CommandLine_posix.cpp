/*
 * Writes command line texts to the standard streams, with success judged only after a flush.
 */
#include <cerrno>
#include <cstdio>

#include "app/CommandLine.h"
#include "texts/ProgramTexts.h"

namespace morvane {

bool showCommandLineText(const std::string& program, const std::string& text) {
    // Cleared so that the error reported below is not left over from an earlier call.
    errno = 0;
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) {
        return true;
    }
    std::fputs(writeErrorText(program, errno).c_str(), stderr);
    return false;
}

void showCommandLineError(const std::string& /*program*/, const std::string& text) {
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace morvane
