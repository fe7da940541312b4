// What starting a child and waiting for it share on every platform; the
// platform's own part is in ChildProcess_posix.cpp and ChildProcess_win32.cpp.

#include <chrono>
#include <filesystem>
#include <random>
#include <system_error>
#include <thread>

#include "doubles/ChildProcess.h"

namespace morvane::test {

// Only makes up a name and creates nothing, since the file's appearance is itself the signal.
std::string ChildProcess::newNoticePath() {
    std::random_device seed;
    return (std::filesystem::temp_directory_path() /
            ("morvane-notice-" + std::to_string(seed()) + std::to_string(seed())))
        .generic_string();
}

// Polls for the file; without a notice in the setup there is no path, and the answer is false at
// once.
bool ChildProcess::waitForNotice(unsigned timeoutMs) {
    if (noticePath_.empty()) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::error_code ec;
    // The file is looked for before the clock, so a timeout of 0 still gets one look. With `ec`, a
    // failed lookup counts as not there yet instead of throwing.
    while (!std::filesystem::exists(noticePath_, ec)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Runs from the destructor, so errors go to `ec`; a child that never made the file is no error.
void ChildProcess::removeNotice() {
    if (!noticePath_.empty()) {
        std::error_code ec;
        std::filesystem::remove(noticePath_, ec);
    }
}

ChildResult runChild(const std::string& program, const ChildProcess::Setup& setup,
                     const ChildProcess::Redirects& redirects) {
    ChildProcess child(program, setup, redirects);
    return child.finish();
}

}  // namespace morvane::test
