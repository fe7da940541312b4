/*
 * Makes a list entry from Open File's checks, hands the stream the part of it that it needs, and
 * words entries for the list's rows and the message about failed files.
 */
#include "player/PlayQueue.h"

#include "player/FileCheck.h"
#include "texts/Texts.h"

namespace morvane {

QueuedFile checkQueuedFile(AudioFile& file, const std::string& path, int32_t selectedRate) {
    QueuedFile q;
    q.path = path;
    // The checks write the figures straight into the entry's `wave`; the file is closed whether
    // they pass or not.
    FileCheck c = checkFile(file, path, selectedRate, q.wave);
    file.close();
    q.passes = c.passes();
    q.rateIndex = c.rateIndex;
    q.fileSize = c.fileSize;
    q.messages = std::move(c.messages);
    return q;
}

RunFile QueuedFile::runFile() const {
    RunFile f;
    f.path = path;
    f.wave = wave;
    f.fileSize = fileSize;
    f.parts = parts;
    f.verdict = verdict;
    return f;
}

// The sum is 0 for a file played whole, which has no parts.
uint64_t QueuedFile::trackFrames() const {
    uint64_t frames = 0;
    for (const RunPart& p : parts) {
        frames += p.frames;
    }
    return frames;
}

std::string entryName(const QueuedFile& file) {
    return file.tags.title.empty() ? fileNameOf(file.path) : file.tags.title;
}

std::string entryRowText(const QueuedFile& file) {
    if (!file.track) {
        return entryName(file);
    }
    std::string text = std::to_string(file.tags.trackNumber) + ". " + entryName(file);
    if (!file.tags.performer.empty()) {
        // The dash is spelled as UTF-8 bytes, so it does not depend on the source file's encoding.
        text += " \xE2\x80\x94 " + file.tags.performer;
    }
    return text;
}

std::string failureText(const QueuedFile& file) {
    // The leading blank line parts this file from the heading or the file before it.
    std::string text = "\n\n" + (file.track ? entryRowText(file) : fileNameOf(file.path));
    for (const std::string& message : file.messages) {
        text += "\n" + message;
    }
    return text;
}

std::string failuresHeading() {
    return kMsgQueueFailures;
}

std::string moreFailuresText(size_t more) {
    return "\n\n" + andMoreFailuresText(more);
}

// "music/a.flac" gives "a.flac", and a path ending in a separator gives an empty name. A backslash
// separates folders on Windows only; elsewhere it may be part of a name.
std::string fileNameOf(const std::string& path) {
#ifdef _WIN32
    const size_t cut = path.find_last_of("/\\");
#else
    const size_t cut = path.find_last_of('/');
#endif
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace morvane
