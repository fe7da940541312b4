/*
 * Expands what the user gave into the flat list of paths that join the play list. listPathsOf()
 * sorts each given path into folder, playlist or plain file; folders go through folderAudioFiles()
 * and its natural sort, playlists through addPlaylist(), which reads and vets the text before its
 * entries are taken. Text and filesystem paths are converted only by pathText() and pathOf(),
 * which keep the platform's encoding rule in one place.
 */
#include "player/ListPaths.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "player/FilePatterns.h"
#include "player/Playlist.h"
#include "texts/Texts.h"

namespace morvane {

namespace {

namespace fs = std::filesystem;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The number of digits from `at` on, leading zeros skipped first.
size_t digitsAt(const std::string& s, size_t& at) {
    // Stops at the last digit, so "007" is measured from the 7 and "000" still counts as the one
    // digit 0.
    while (at + 1 < s.size() && s[at] == '0' && isDigit(s[at + 1])) {
        ++at;
    }
    size_t end = at;
    while (end < s.size() && isDigit(s[end])) {
        ++end;
    }
    return end - at;
}

// -1, 0 or 1 for the numbers whose digits start at `i` and `j`; both move past them.
int compareNumbers(const std::string& a, size_t& i, const std::string& b, size_t& j) {
    const size_t na = digitsAt(a, i), nb = digitsAt(b, j);
    // With leading zeros gone, the number with more digits is the larger: 10 against 9 is two
    // digits against one.
    if (na != nb) {
        i += na;
        j += nb;
        return na < nb ? -1 : 1;
    }
    // Digit strings of equal length order as text just as they do as numbers, so no number is ever
    // converted and a long one cannot overflow.
    const int order = a.compare(i, na, b, j, nb);
    i += na;
    j += nb;
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

std::string pathText(const fs::path& path) {
#ifdef _WIN32
    return path.u8string();  // the file layer takes UTF-8
#else
    return path.native();  // the bytes, whatever their encoding
#endif
}

fs::path pathOf(const std::string& text) {
#ifdef _WIN32
    return fs::u8path(text);
#else
    return fs::path(text);
#endif
}

// A playlist is text: no NUL byte, and UTF-8 when its name says so.
bool isText(const std::string& bytes, bool utf8) {
    if (bytes.find('\0') != std::string::npos) {
        return false;
    }
    if (!utf8) {
        return true;
    }
    for (size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // The lead byte's top bits give the length: 0xC3 >> 5 is 6, so two bytes. A continuation
        // byte such as 0x80 matches no case and gives 0, which is refused.
        const size_t length = c < 0x80         ? 1
                              : (c >> 5) == 6  ? 2
                              : (c >> 4) == 14 ? 3
                              : (c >> 3) == 30 ? 4
                                               : 0;
        // The length test also keeps the loop below inside the string when the last character is
        // cut short.
        if (length == 0 || i + length > bytes.size()) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(bytes[i + k]) >> 6) != 2) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

void addPlaylist(const std::string& path, std::vector<ListPath>& out) {
    std::ifstream file(pathOf(path), std::ios::binary);
    if (!file) {
        out.push_back({path, {}});
        return;
    }
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const bool utf8 = isUtf8PlaylistPath(path);
    if (!isText(bytes, utf8)) {
        out.push_back({path, formatMessage(kMsgPlaylistNotText, path, 0)});
        return;
    }
    // The entries from its folder in the system's own separators, as a
    // folder's files are.
    const std::string folderPath = pathText(pathOf(path).make_preferred());
    for (std::string& entry : playlistEntries(folderPath, utf8 ? bytes : localTextToUtf8(bytes))) {
        out.push_back({std::move(entry), {}});
    }
}

}  // namespace

bool naturallyBefore(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            const int order = compareNumbers(a, i, b, j);
            if (order != 0) {
                return order < 0;
            }
            // Equal numbers, "01" and "1" included, decide nothing; both indices are already past
            // them.
            continue;
        }
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[j]));
        if (ca != cb) {
            return ca < cb;
        }
        ++i;
        ++j;
    }
    // One name ran out first: the one with nothing left comes first, so "track" goes before "track
    // 2". Names equal throughout give false, as a sort's comparison must.
    return a.size() - i < b.size() - j;
}

void sortNaturally(std::vector<std::string>& names) {
    // Stable, because names that differ only in case or leading zeros compare as equal and keep
    // the order they came in.
    std::stable_sort(names.begin(), names.end(), naturallyBefore);
}

std::vector<std::string> folderAudioFiles(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // A folder that cannot be opened gives an end iterator through `error`, so the result is
    // empty. Subfolders are not entered.
    for (const fs::directory_entry& entry : fs::directory_iterator(pathOf(folder), error)) {
        const std::string name = pathText(entry.path().filename());
        std::error_code ignored;
        // The type is asked as well as the name, so a subfolder called "x.flac" does not join.
        if (entry.is_regular_file(ignored) && matchesFilePattern(name, kPlayableFilePatterns)) {
            names.push_back(name);
        }
    }
    sortNaturally(names);
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const std::string& name : names) {
        paths.push_back(pathText((pathOf(folder) / pathOf(name)).make_preferred()));
    }
    return paths;
}

std::vector<ListPath> listPathsOf(const std::vector<std::string>& given) {
    std::vector<ListPath> out;
    for (const std::string& path : given) {
        std::error_code error;
        // The folder test comes first, so a folder named like a playlist is still read as a
        // folder. A path that does not exist is no folder and falls through to the cases below.
        if (fs::is_directory(pathOf(path), error)) {
            for (std::string& file : folderAudioFiles(path)) {
                out.push_back({std::move(file), {}});
            }
        } else if (isPlaylistPath(path)) {
            addPlaylist(path, out);  // named as given when it stands for itself
        } else {
            out.push_back({path, {}});  // as given: Open File shows and checks that path
        }
    }
    return out;
}

}  // namespace morvane
