/*
 * Turns a path into entries for the play list, by one of three routes: a cue sheet, a file that
 * carries a readable sheet, or a lone file. Both sheet routes end in albumEntries, which takes one
 * cover from the first file's tags and builds an entry from each track of the check result.
 * Failures travel as entries with messages, not as an empty list, and nothing is kept here between
 * calls.
 */
#include "player/AlbumEntries.h"

#include <cstdlib>

#include "player/CoverCopy.h"
#include "wave/FileTags.h"

namespace morvane {

namespace {

uint32_t numberOf(const std::string& text) {
    // "3" or "3/12", as taggers write it.
    const unsigned long n = std::strtoul(text.c_str(), nullptr, 10);
    // strtoul stops at the '/', so "3/12" gives 3, and text without a leading number gives 0.
    // Where unsigned long has 64 bits, 4294967297 gives 0 here; the cast alone would wrap it to 1.
    return n <= UINT32_MAX ? uint32_t(n) : 0;
}

// The cover of an album or file: its own picture, as a readable copy, else
// the picture beside it.
std::string coverOf(const FileTags& tags) {
    if (tags.embeddedCover) {
        const std::string copy = readableCoverCopy(*tags.embeddedCover);
        // An empty path means no copy could be had, so the picture beside the file still gets its
        // chance.
        if (!copy.empty()) {
            return copy;
        }
    }
    return tags.coverFile.value_or(std::string());
}

// The sheet's track `t` as an entry: its parts, its file's figures and
// what the sheet says of it.
QueuedFile trackEntry(const SheetCheck& c, const AlbumTrack& t, const std::string& cover) {
    const SheetFile& home = c.files[t.file];
    QueuedFile q;
    q.path = home.path;
    q.track = true;
    q.passes = t.playable && home.playable;
    q.rateIndex = home.check.rateIndex;
    q.wave = home.wave;
    q.fileSize = home.check.fileSize;
    for (const TrackPart& p : t.parts) {
        RunPart part;
        part.silence = p.silence;
        // A silent part has no file behind it: only its length is set, and p.file is not used as
        // an index.
        if (!p.silence) {
            part.path = c.files[p.file].path;
            part.wave = c.files[p.file].wave;
            part.firstFrame = p.firstFrame;
            if (!c.files[p.file].playable) {
                q.messages.insert(q.messages.end(), c.files[p.file].messages.begin(),
                                  c.files[p.file].messages.end());
            }
        }
        part.frames = p.frames;
        q.parts.push_back(std::move(part));
    }
    // A track can fail without a part from an unplayable file, so the reason then comes from its
    // home file.
    if (!q.passes && q.messages.empty()) {
        q.messages = home.messages;
    }
    q.tags.title = t.title;
    q.tags.performer = t.performer.empty() ? c.sheet.performer : t.performer;
    q.tags.album = c.sheet.title;
    q.tags.trackNumber = t.number;
    q.tags.coverPath = cover;
    return q;
}

}  // namespace

std::vector<QueuedFile> albumEntries(AudioFile& file, const SheetCheck& c,
                                     const std::string& sheetPath) {
    if (!c.read) {
        QueuedFile refused;
        refused.path = sheetPath;
        refused.messages = c.messages;
        return {refused};
    }
    std::string cover;
    if (!c.files.empty()) {
        cover = coverOf(readFileTags(file, c.files.front().path));
    }
    std::vector<QueuedFile> out;
    for (const AlbumTrack& t : c.tracks) {
        out.push_back(trackEntry(c, t, cover));
    }
    return out;
}

std::vector<QueuedFile> entriesOf(AudioFile& file, const std::string& path, int32_t selectedRate) {
    if (isCueSheetPath(path)) {
        return albumEntries(file, checkSheet(file, path, selectedRate), path);
    }
    const SheetCheck own = checkFlacSheet(file, path, selectedRate);
    // An embedded sheet that cannot be read does not refuse the file: it goes on as a lone file,
    // unlike a cue sheet path.
    if (own.embedded && own.read) {
        return albumEntries(file, own, path);
    }
    QueuedFile q = checkQueuedFile(file, path, selectedRate);
    if (q.passes) {
        const FileTags read = readFileTags(file, path);
        q.tags.title = read.tags.title;
        q.tags.performer = read.tags.artist;
        q.tags.album = read.tags.album;
        q.tags.trackNumber = numberOf(read.tags.trackNumber);
        q.tags.coverPath = coverOf(read);
    }
    return {q};
}

}  // namespace morvane
