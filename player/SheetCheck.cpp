/*
 * Turns a cue sheet, or a FLAC file that carries one, into an album whose tracks know whether they
 * can play. checkSheet() parses the sheet's bytes and runs each FILE through checkSheetFile();
 * checkFlacSheet() takes the sheet from the file's tags and the file itself as the one FILE. Both
 * end in layOut(), which sets `read` only when the album could be laid out. One AudioFile serves
 * for everything, so it is closed after each use before the next file is opened.
 */
#include "player/SheetCheck.h"

#include <algorithm>

#include "base/BoardFrame.h"
#include "player/Commands.h"
#include "texts/CueTexts.h"
#include "wave/CueSheetReader.h"
#include "wave/FlacTags.h"

namespace morvane {

namespace {

std::string lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return s;
}

// The sheet's bytes, or a refusal; a sheet over the limit is not read.
bool readSheetBytes(AudioFile& file, const std::string& path, std::string& bytes,
                    std::vector<std::string>& messages) {
    uint32_t cause = 0;
    if (!file.open(path, cause)) {
        messages.push_back(cantOpenFileMessage(path, cause));
        return false;
    }
    // Compared as signed numbers: a negative size would otherwise turn into a huge one and be
    // refused as too big.
    const int64_t size = file.size();
    if (size > int64_t(kCueSheetMaxBytes)) {
        file.close();
        messages.push_back(cueWhereText(path, 0) + kMsgCueTooBig);
        return false;
    }
    char buffer[16384];
    int64_t got = 0;
    // Bounded again here, so a file that has grown since size() adds at most one buffer beyond the
    // limit. An empty file leaves `got` at 0 and counts as read.
    while (bytes.size() <= kCueSheetMaxBytes && (got = file.read(buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, size_t(got));
    }
    // Fetched before close(), so that the message carries the read's own error.
    const uint32_t error = file.lastError();
    file.close();
    if (got < 0) {
        messages.push_back(formatMessage(kMsgCantReadFile, path, error));
        return false;
    }
    return true;
}

// Samples per channel of a checked file that passed: a FLAC file's total,
// a WAVE file's data chunk as far as the file holds it.
uint64_t framesOf(const SheetFile& f) {
    if (f.check.flac) {
        return f.check.flacInfo.totalSamples;
    }
    uint64_t bytes = f.wave.dataSize;
    if (f.check.fileSize >= 0) {
        // The inner minimum keeps the subtraction from wrapping: with data at 44 in a file of 30
        // bytes, 30 - 30 leaves 0. With 1000 bytes declared at 44 in a file of 444, 400 count. A
        // negative file size leaves the header's figure, and a partial last frame is dropped.
        const uint64_t held = uint64_t(f.check.fileSize) -
                              std::min<uint64_t>(f.wave.dataOffset, uint64_t(f.check.fileSize));
        bytes = std::min(bytes, held);
    }
    return bytes / kBytesPerFrame;
}

// Open File's checks of one FILE, or the refusal of its type.
SheetFile checkSheetFile(AudioFile& file, const std::string& sheetPath, const CueFile& cue,
                         int32_t selectedRate) {
    SheetFile f;
    f.path = sheetFilePath(sheetPath, cue.name);
    f.line = cue.line;
    const std::string where = cueWhereText(sheetPath, cue.line);
    // Raw CD sectors: no header says their rate.
    if (cue.type == "BINARY" || cue.type == "MOTOROLA") {
        f.typeRefused = true;
        f.messages.push_back(where + cueFileTypeText(f.path, cue.type));
        return f;
    }
    f.checked = true;
    f.check = checkFile(file, f.path, selectedRate, f.wave);
    file.close();
    // What the file holds outranks what the sheet calls it: a FILE marked MP3 that is really FLAC
    // or RIFF goes on as usual. One that could not be opened keeps checkFile()'s own message
    // instead of a refusal of its type.
    const bool audio = f.check.flac || f.check.header.passedRiff;
    if (f.check.opened && !audio && (cue.type == "MP3" || cue.type == "AIFF")) {
        f.typeRefused = true;
        f.messages.push_back(where + cueFileTypeText(f.path, cue.type));
        return f;
    }
    for (const std::string& m : f.check.messages) {
        f.messages.push_back(where + m);
    }
    // Laying out the album needs each file's length, so a FLAC file that passes by itself is still
    // refused here when its total is unknown.
    if (f.check.passes() && f.check.flac && !f.check.flacInfo.totalKnown()) {
        f.messages.push_back(where + cueFileLengthUnknownText(f.path));
    }
    f.playable = f.messages.empty();
    return f;
}

// The album over the checked files; false with the refusal in `c`.
bool layOut(SheetCheck& c, const std::string& path) {
    // One entry for each file in the sheet's order. An unplayable file is entered too, with 0
    // frames, so that those after it keep their places.
    std::vector<CueFileFacts> facts;
    for (const SheetFile& f : c.files) {
        facts.push_back({f.playable, f.wave.sampleRate, f.playable ? framesOf(f) : 0, f.path});
    }
    CueRefusal refusal;
    if (!layOutAlbum(c.sheet, facts, c.tracks, refusal)) {
        c.messages.push_back(cueWhereText(path, refusal.line) + refusal.message);
        return false;
    }
    c.read = true;
    return true;
}

}  // namespace

bool SheetCheck::passes() const {
    // Without the test for no tracks, all_of() would call an empty album playable.
    if (!read || tracks.empty()) {
        return false;
    }
    return std::all_of(tracks.begin(), tracks.end(),
                       [](const AlbumTrack& t) { return t.playable; });
}

bool isCueSheetPath(const std::string& path) {
    return path.size() > 4 && lower(path.substr(path.size() - 4)) == ".cue";
}

std::string sheetFilePath(const std::string& sheetPath, const std::string& name) {
    std::string relative = name;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    // Tested after the backslashes are turned: "C:\a.wav" has become "C:/a.wav" and is absolute,
    // while "C:a.wav" is not.
    const bool absolute = (!relative.empty() && relative[0] == '/') ||
                          (relative.size() > 2 && relative[1] == ':' && relative[2] == '/');
    if (absolute) {
        return relative;
    }
    // The sheet's own path may use either separator: "/m/x.cue" with "CD1\a.wav" gives
    // "/m/CD1/a.wav".
    const size_t slash = sheetPath.find_last_of("/\\");
    return slash == std::string::npos ? relative : sheetPath.substr(0, slash + 1) + relative;
}

SheetCheck checkSheet(AudioFile& file, const std::string& path, int32_t selectedRate) {
    SheetCheck c;
    std::string bytes;
    if (!readSheetBytes(file, path, bytes, c.messages)) {
        return c;
    }
    CueRead read = readCueSheet(bytes);
    if (!read.sheet) {
        c.messages.push_back(cueWhereText(path, read.refusal.line) + read.refusal.message);
        return c;
    }
    c.sheet = std::move(*read.sheet);
    for (const CueFile& cue : c.sheet.files) {
        c.files.push_back(checkSheetFile(file, path, cue, selectedRate));
    }
    // The result can be dropped, since `c` already holds the flag or the refusal.
    layOut(c, path);
    return c;
}

SheetCheck checkFlacSheet(AudioFile& file, const std::string& path, int32_t selectedRate) {
    SheetCheck c;
    SheetFile f;
    f.path = path;
    f.checked = true;
    f.check = checkFile(file, path, selectedRate, f.wave);
    std::optional<FlacTags> tags;
    if (f.check.opened && f.check.flac && !f.check.flacHeader.damaged) {
        // Read through the file checkFile() left open, hence before close().
        tags = readFlacTags(file, f.check.flacInfo.flacOffset);
    }
    file.close();
    if (!tags || !tags->cueSheet) {
        return c;
    }
    c.embedded = true;
    c.sheet = std::move(*tags->cueSheet);
    // Copied only once a sheet is found, so a FLAC file without one returns no messages, even if
    // its checks failed.
    f.messages = f.check.messages;
    if (f.check.passes() && !f.check.flacInfo.totalKnown()) {
        f.messages.push_back(cueFileLengthUnknownText(path));
    }
    f.playable = f.messages.empty();
    c.files.push_back(std::move(f));
    layOut(c, path);
    return c;
}

}  // namespace morvane
