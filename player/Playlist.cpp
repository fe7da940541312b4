/*
 * Recognises playlists by name pattern and turns a playlist's text into file paths. The work is on
 * strings alone: no file is opened, so an entry may name a file that does not exist. What counts
 * as a separator or an absolute path follows the platform, a backslash parting folders on Windows
 * only.
 */
#include "player/Playlist.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "player/FilePatterns.h"
#include "texts/Texts.h"

namespace morvane {

namespace {

bool isSeparator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

bool isAbsolute(const std::string& path) {
#ifdef _WIN32
    // "\\server\share", "\folder" on the current drive, or "C:..."
    const bool drive = path.size() >= 2 && path[1] == ':' && std::isalpha((unsigned char)path[0]);
    return drive || (!path.empty() && isSeparator(path[0]));
#else
    return !path.empty() && path[0] == '/';
#endif
}

// The playlist's folder with its separator, or "" for a bare name.
std::string folderOf(const std::string& path) {
    for (size_t i = path.size(); i-- > 0;) {
        if (isSeparator(path[i])) {
            return path.substr(0, i + 1);
        }
    }
    return std::string();
}

bool blank(const std::string& line) {
    return std::all_of(line.begin(), line.end(),
                       [](unsigned char c) { return c == ' ' || c == '\t'; });
}

}  // namespace

bool isPlaylistPath(const std::string& path) {
    return matchesFilePattern(path, kM3uFilePatterns);
}

bool isUtf8PlaylistPath(const std::string& path) {
    // Takes the second pattern by its place, so the order of kM3uFilePatterns matters here.
    return matchesFilePattern(path, std::array<const char*, 1>{kM3uFilePatterns[1]});
}

std::vector<std::string> playlistEntries(const std::string& playlistPath, const std::string& text) {
    static const std::string kByteOrderMark = "\xEF\xBB\xBF";
    const size_t start =
        text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0 ? kByteOrderMark.size() : 0;
    const std::string folder = folderOf(playlistPath);
    std::vector<std::string> entries;
    size_t at = start;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(at, end - at);
        // Steps over one character only: "a\r\nb" gives "a", an empty line between the two, then
        // "b", and the empty one is skipped as blank.
        at = end + 1;
        // An empty line counts as blank, so line[0] is read only where there is a character.
        if (blank(line) || line[0] == '#') {
            continue;
        }
        entries.push_back(isAbsolute(line) ? line : folder + line);
    }
    return entries;
}

}  // namespace morvane
