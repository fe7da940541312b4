#pragma once

#include <string>
#include <vector>

namespace morvane {

// Natural order, as people number tracks: "2 - x" before "10 - y", letters
// compared without their case, digits by the numbers they make.
bool naturallyBefore(const std::string& a, const std::string& b);
void sortNaturally(std::vector<std::string>& names);

// The audio files directly in `folder` (WAVE and FLAC, by their names), in
// natural name order, with their folder; the names' bytes as the system
// gave them.
std::vector<std::string> folderAudioFiles(const std::string& folder);

// A path of the list that `given` makes, and when it cannot join, why not.
struct ListPath {
    std::string path;
    std::string refusal;  // empty: it joins
};

// What joins the list, the same for both front ends: a file as it is given,
// a folder's audio files, a playlist's entries, in order. A playlist that
// cannot be read stands for itself, so that Open File's check names it with
// its cause; one that is not text is refused.
std::vector<ListPath> listPathsOf(const std::vector<std::string>& given);

// A plain ".m3u" playlist's text, in the system's 8-bit encoding, in UTF-8.
std::string localTextToUtf8(const std::string& text);

}  // namespace morvane
