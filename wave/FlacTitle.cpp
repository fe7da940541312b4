/*
 * Picks the title out of all the metadata readFlacTags gathers.
 */
#include "wave/FlacTitle.h"

#include "wave/FlacTags.h"

namespace morvane {

std::optional<std::string> readFlacTitle(AudioFile& file, uint64_t flacOffset) {
    const std::optional<FlacTags> tags = readFlacTags(file, flacOffset);
    // The test of `tags` comes first, since dereferencing an empty optional is undefined.
    if (!tags || tags->tags.title.empty()) {
        return std::nullopt;
    }
    return tags->tags.title;
}

}  // namespace morvane
