#include "player/CoverFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace morvane {

namespace {

std::filesystem::path fromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? std::filesystem::path(value)
                                               : std::filesystem::path();
}

// A real folder (not a link to one) that belongs to this user and that only
// this user may write to.
bool isOwnPrivateFolder(const std::filesystem::path& folder) {
    struct stat s {};
    return lstat(folder.c_str(), &s) == 0 && S_ISDIR(s.st_mode) && s.st_uid == geteuid() &&
           (s.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::filesystem::path coverFolder() {
    namespace fs = std::filesystem;
    // The session's runtime folder is the user's alone and goes with the
    // session; else the user's cache. Never the shared temporary folder,
    // where another user could have made the folder, or a link in it, first.
    fs::path base = fromEnvironment("XDG_RUNTIME_DIR");
    if (base.empty()) {
        base = fromEnvironment("XDG_CACHE_HOME");
        if (base.empty() && !fromEnvironment("HOME").empty()) {
            base = fromEnvironment("HOME") / ".cache";
        }
    }
    if (base.empty()) {
        return {};
    }
    const fs::path folder = base / "morvane-covers";
    std::error_code error;
    fs::create_directories(base, error);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    return isOwnPrivateFolder(folder) ? folder : fs::path();
}

}  // namespace morvane
