#include "player/CoverFolder.h"

#include <system_error>

namespace morvane {

std::filesystem::path coverFolder() {
    namespace fs = std::filesystem;
    // Windows gives each user a temporary folder of their own, in their
    // profile.
    std::error_code error;
    const fs::path folder = fs::temp_directory_path(error);
    if (error) {
        return {};
    }
    fs::create_directories(folder / "morvane-covers", error);
    return error ? fs::path() : folder / "morvane-covers";
}

}  // namespace morvane
