/*
 * Opens the file once, lets the detected format choose the tag reader, and looks for a cover
 * beside it only when none is embedded.
 */
#include "wave/FileTags.h"

#include "wave/AudioFormat.h"
#include "wave/CoverBeside.h"
#include "wave/WaveTags.h"

namespace morvane {

FileTags readFileTags(AudioFile& file, const std::string& path) {
    FileTags out;
    uint32_t cause = 0;
    if (file.open(path, cause)) {
        const DetectedFormat format = detectFormat(file);
        if (format.format == AudioFormat::Flac) {
            if (std::optional<FlacTags> flac = readFlacTags(file, format.flacOffset)) {
                out.tags = std::move(flac->tags);
                out.sheet = std::move(flac->cueSheet);
                out.embeddedCover = std::move(flac->frontCover);
            }
        } else {
            out.tags = readWaveTags(file);
        }
        file.close();
    }
    // `file` is closed by now, free for this search, which also runs when the open above failed.
    if (!out.embeddedCover) {
        out.coverFile = coverBeside(file, path);
    }
    return out;
}

}  // namespace morvane
