/*
 * Gives the player a new LocalAudioFile as its file layer, owned by the caller.
 */
#include "cli/FileLayer.h"

#include "wave/LocalAudioFile.h"

namespace morvane::cli {

std::unique_ptr<AudioFile> makeFileLayer() {
    return std::make_unique<LocalAudioFile>();
}

}  // namespace morvane::cli
