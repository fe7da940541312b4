/*
 * Picks a file's reader by the flac flag of its WaveInfo, and by the same flag the byte count to
 * expect.
 */
#include "stream/FormatReaders.h"

#include "stream/ChunkReader.h"
#include "stream/FlacReader.h"

namespace morvane {

std::unique_ptr<FileReader> readerFor(AudioFile& file, const std::string& path,
                                      const WaveInfo& wave, SignatureCheck signature) {
    if (wave.flac) {
        return std::make_unique<FlacReader>(file, path, wave.dataOffset, wave.dataSize, signature);
    }
    return std::make_unique<ChunkReader>(file, wave.dataOffset, wave.dataSize);
}

std::optional<uint64_t> expectedBytesOf(const WaveInfo& wave, int64_t fileSize) {
    // A FLAC file's dataSize is its decoded size, 0 giving no figure.
    return wave.flac ? FlacReader::bytesOf(wave.dataSize)
                     : ChunkReader::bytesFrom(fileSize, wave.dataOffset);
}

}  // namespace morvane
