#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "stream/RunSource.h"
#include "wave/AudioFile.h"
#include "wave/WaveInfo.h"

namespace morvane {

// What the list and the media controls show of an entry, read once when it
// joined: a track's fields from its sheet, a file's from its tags.
struct EntryTags {
    std::string title;      // empty: the list shows the file's name
    std::string performer;  // a track's PERFORMER, else its sheet's; a file's artist
    std::string album;
    uint32_t trackNumber = 0;  // 0: none given
    std::string coverPath;     // a readable picture of the album's cover; empty: none
};

// A file of a list to play, as Open File's checks found it when it joined,
// without the board; or a track of an album, made of parts of its files.
struct QueuedFile {
    std::string path;
    bool passes = false;                // Play would stream it
    int32_t rateIndex = -1;             // the rate button it selects
    WaveInfo wave;                      // its figures, when it passes
    int64_t fileSize = -1;              // -1: unknown
    std::vector<std::string> messages;  // what Open File shows of it, in order
    // A track: `path` is the file its INDEX 01 is in, and `parts` what it
    // plays; none for a file played whole.
    std::vector<RunPart> parts;
    bool track = false;
    bool verdict = true;  // a FLAC file's verdict may be said of it
    EntryTags tags;

    RunFile runFile() const;
    // The track's frames, or none for a whole file.
    uint64_t trackFrames() const;
};

// "3. Title — Performer" for a track, the title for a file with one, else
// the file's name: what the list's row says of it.
std::string entryRowText(const QueuedFile& file);
// The title, else the file's name: what the status line names.
std::string entryName(const QueuedFile& file);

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
