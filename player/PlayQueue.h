#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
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

// One stream of a list: a file that passes and every one after it that
// passes at the same rate button, up to the first that needs another. Files
// that fail between them are passed over and do not end it.
struct QueueRun {
    std::vector<size_t> members;  // the files streamed, by their place in the list
    size_t end = 0;               // where the next run is looked for
    int32_t rateIndex = -1;
};

// The run that begins at the first file from `from` on that passes; none
// when no file passes there. `File` is QueuedFile or a kind of it.
template <typename File>
std::optional<QueueRun> runFrom(const std::vector<File>& files, size_t from) {
    size_t i = from;
    while (i < files.size() && !files[i].passes) {
        ++i;
    }
    if (i >= files.size()) {
        return std::nullopt;
    }
    QueueRun run;
    run.rateIndex = files[i].rateIndex;
    for (; i < files.size(); ++i) {
        if (!files[i].passes) {
            continue;
        }
        if (files[i].rateIndex != run.rateIndex) {
            break;
        }
        run.members.push_back(i);
    }
    run.end = i;
    return run;
}

// The run's files for the stream, in order.
template <typename File>
std::vector<RunFile> runFiles(const std::vector<File>& files, const QueueRun& run) {
    std::vector<RunFile> out;
    out.reserve(run.members.size());
    for (size_t i : run.members) {
        out.push_back(files[i].runFile());
    }
    return out;
}

// Where a list goes on once Next (`step` 1) or Previous (-1) has ended the
// stream of `run` from its file `at` (a place among run.members): the place
// to look for the next run from. Previous from the list's first file that
// passes goes back to that file's start.
template <typename File>
size_t placeAfterMove(const std::vector<File>& files, const QueueRun& run, size_t at, int step) {
    at = std::min(at, run.members.size() - 1);
    if (step > 0) {
        return at + 1 < run.members.size() ? run.members[at + 1] : run.end;
    }
    for (size_t i = run.members[at]; i > 0; --i) {
        if (files[i - 1].passes) {
            return i - 1;
        }
    }
    return run.members[at];
}

// One failing file's part of failuresText, and its heading.
std::string failureText(const QueuedFile& file);
std::string failuresHeading();

// The one text that tells of the files that failed their checks: each named,
// its messages after it; empty when none failed.
template <typename File>
std::string failuresText(const std::vector<File>& files) {
    std::string text;
    for (const QueuedFile& f : files) {
        if (!f.passes) {
            text += failureText(f);
        }
    }
    return text.empty() ? text : failuresHeading() + text;
}

// The name of the file at `path` without its folder.
std::string fileNameOf(const std::string& path);

}  // namespace morvane
