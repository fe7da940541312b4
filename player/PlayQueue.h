#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "stream/RunSource.h"
#include "wave/AudioFile.h"
#include "wave/WaveInfo.h"

namespace morvane {

// A file of a list to play, as Open File's checks found it when it joined,
// without the board.
struct QueuedFile {
    std::string path;
    bool passes = false;                // Play would stream it
    int32_t rateIndex = -1;             // the rate button it selects
    WaveInfo wave;                      // its figures, when it passes
    int64_t fileSize = -1;              // -1: unknown
    std::vector<std::string> messages;  // what Open File shows of it, in order

    RunFile runFile() const { return RunFile{path, wave, fileSize}; }
};

// Open File's checks of the file at `path` from the rate button `selectedRate`
// selected before; `file` is closed again.
QueuedFile checkQueuedFile(AudioFile& file, const std::string& path, int32_t selectedRate);

// One failing file's part of failuresText, its heading, and its end when
// `more` failed files were not named.
std::string failureText(const QueuedFile& file);
std::string failuresHeading();
std::string moreFailuresText(size_t more);

// A message box names at most this many failed files, a screenful; the
// list's marks keep the rest.
inline constexpr size_t kFailuresNamed = 12;

// The one text that tells of the files that failed their checks: each named,
// its messages after it, up to kFailuresNamed, then how many more; empty
// when none failed.
template <typename File>
std::string failuresText(const std::vector<File>& files) {
    std::string text;
    size_t named = 0, more = 0;
    for (const QueuedFile& f : files) {
        if (f.passes) {
            continue;
        }
        if (named < kFailuresNamed) {
            text += failureText(f);
            ++named;
        } else {
            ++more;
        }
    }
    if (more > 0) {
        text += moreFailuresText(more);
    }
    return text.empty() ? text : failuresHeading() + text;
}

// The name of the file at `path` without its folder.
std::string fileNameOf(const std::string& path);

}  // namespace morvane
