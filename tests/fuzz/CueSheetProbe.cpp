/*
 * Reads the bytes as a sheet and returns the first broken rule as text. A refusal is checked for
 * its message and line; a sheet that was read goes through checkSheet and then, if that finds
 * nothing, through checkLayout once for each file length.
 */
#include "tests/fuzz/CueSheetProbe.h"

#include <algorithm>
#include <vector>

#include "wave/CueAlbum.h"
#include "wave/CueSheetReader.h"

namespace morvane::test {

namespace {

std::string checkSheet(const CueSheet& sheet) {
    if (sheet.tracks.empty()) {
        return "a sheet read with no tracks";
    }
    // Starting at 0 makes a first track numbered 0 fail too, and a repeated number fails like a
    // falling one.
    uint32_t number = 0;
    for (const CueTrack& t : sheet.tracks) {
        if (t.number <= number) {
            return "track numbers that do not rise";
        }
        number = t.number;
        if (t.index(1) == nullptr || t.file >= sheet.files.size()) {
            return "a track without INDEX 01 in a file of the sheet";
        }
        for (const CueIndex& i : t.indexes) {
            if (i.file >= sheet.files.size()) {
                return "an index in a file the sheet does not list";
            }
        }
    }
    return "";
}

// The album over files of `frames` each at 44.1k: every frame once, in
// order, and silence only where the sheet asks for it.
std::string checkLayout(const CueSheet& sheet, uint64_t frames) {
    std::vector<CueFileFacts> files(sheet.files.size(), CueFileFacts{true, 44100, frames, "f"});
    std::vector<AlbumTrack> tracks;
    CueRefusal refusal;
    // Refusing is a valid answer here, since the files may be too short for the sheet's times, but
    // it must name a line.
    if (!layOutAlbum(sheet, files, tracks, refusal)) {
        return refusal.line == 0 ? "a layout refused with no line" : "";
    }
    size_t file = 0;
    // The next frame due from `file`. Silence leaves it alone, as it uses up no frames of a file.
    uint64_t at = 0;
    for (const AlbumTrack& t : tracks) {
        for (const TrackPart& p : t.parts) {
            if (p.silence) {
                continue;
            }
            if (p.file < file || (p.file == file && p.firstFrame != at)) {
                return "frames out of order, left out or twice";
            }
            if (p.file > file) {
                // Moving on needs the old file used up, the new one begun at 0 and none skipped:
                // with 100 frames a file, a part of file 1 is right only once `at` is 100.
                if (at != frames || p.firstFrame != 0 || p.file != file + 1) {
                    return "a file not played to its end";
                }
                file = p.file;
            }
            at = p.firstFrame + p.frames;
        }
    }
    // Files of no frames need no parts, so `file` may never reach the last one.
    if (frames > 0 && (at != frames || file + 1 != files.size())) {
        return "the album does not end with its last file";
    }
    return "";
}

}  // namespace

std::string probeCueSheetReader(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const CueRead read = readCueSheet(bytes);
    // One more than the line feeds, for a last line without one.
    const size_t lines = size_t(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
    if (!read.sheet) {
        if (read.refusal.message.empty()) {
            return "a refusal that says nothing";
        }
        // UTF-16 has as many line feeds as its bytes of 0x0A, or fewer.
        return read.refusal.line > lines ? "a refusal of a line the sheet does not have" : "";
    }
    std::string broken = checkSheet(*read.sheet);
    // Empty files, 90 seconds (588 * 75 = 44100 frames a second) and 2^40 frames, so that the same
    // sheet meets files too short for its times and files with room to spare.
    for (uint64_t frames : {uint64_t(0), uint64_t(588) * 75 * 90, uint64_t(1) << 40}) {
        if (broken.empty()) {
            broken = checkLayout(*read.sheet, frames);
        }
    }
    return broken;
}

}  // namespace morvane::test
