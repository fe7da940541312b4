/*
 * Turns an embedded cover picture into a file on disk and returns its path. The picture's bytes
 * are hashed into a file name, and the file is written only when that name is not yet in the cover
 * folder.
 */
#include "player/CoverCopy.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "player/CoverFolder.h"

namespace morvane {

std::string readableCoverCopy(const FlacPicture& picture) {
    namespace fs = std::filesystem;
    if (picture.data.empty()) {
        return {};
    }
    // Named by its bytes (FNV-1a), so that each track of an album and each
    // time it joins finds the one copy.
    uint64_t hash = 1469598103934665603ULL;
    for (uint8_t b : picture.data) {
        hash = (hash ^ b) * 1099511628211ULL;
    }
    char name[40];
    std::snprintf(name, sizeof name, "%016llx%s", static_cast<unsigned long long>(hash),
                  picture.mimeType == "image/png" ? ".png" : ".jpg");
    std::error_code error;
    const fs::path folder = coverFolder();
    if (folder.empty()) {
        return {};
    }
    const fs::path path = folder / name;
    if (!fs::exists(path, error)) {
        // Written under a ".part" name and renamed once complete, so the final name does not show
        // a half-written picture.
        const fs::path part = folder / (std::string(name) + ".part");
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(picture.data.data()),
                  std::streamsize(picture.data.size()));
        out.close();
        // The stream is tested after close(), so a failed final flush counts as a failure too.
        if (!out || (fs::rename(part, path, error), error)) {
            fs::remove(part, error);
            return {};
        }
    }
    return path.u8string();
}

}  // namespace morvane
