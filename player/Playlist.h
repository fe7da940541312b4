#pragma once

#include <string>
#include <vector>

namespace morvane {

// Whether `path` names an M3U playlist (".m3u" or ".m3u8", in any case).
bool isPlaylistPath(const std::string& path);
// Whether the playlist at `path` is UTF-8 by its name (".m3u8"); a plain
// ".m3u" is in the system's 8-bit encoding.
bool isUtf8PlaylistPath(const std::string& path);

// The files an M3U playlist at `playlistPath` lists, in its order, from its
// `text` in UTF-8: one path a line, blank lines and "#" lines (comments and
// the extended format's tags) skipped, a path that is not absolute taken
// from the playlist's folder. A byte-order mark and the line ends of any
// system are allowed.
std::vector<std::string> playlistEntries(const std::string& playlistPath, const std::string& text);

}  // namespace morvane
