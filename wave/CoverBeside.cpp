/*
 * Finds cover art by test-opening fixed names beside the audio file, using the caller's file
 * object.
 */
#include "wave/CoverBeside.h"

namespace morvane {

std::optional<std::string> coverBeside(AudioFile& probe, const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    // Keeps the separator, so "a/b.flac" gives "a/"; a path without one gives "", leaving
    // candidates relative.
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    for (const char* name : {"cover.jpg", "Cover.jpg", "folder.jpg", "Folder.jpg"}) {
        uint32_t cause = 0;
        const std::string candidate = folder + name;
        if (probe.open(candidate, cause)) {
            probe.close();
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace morvane
