#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "stream/FileReader.h"
#include "wave/AudioFile.h"
#include "wave/SignatureCheck.h"
#include "wave/WaveInfo.h"

namespace morvane {

// The one place that knows which reader each format gets.

// The reader of the file at `path`, open in `file`, whose check found
// `wave`: its data chunk, or its FLAC stream decoded, its signature compared
// as `signature` says.
std::unique_ptr<FileReader> readerFor(AudioFile& file, const std::string& path,
                                      const WaveInfo& wave, SignatureCheck signature);

// What the reader of such a file would expect to give, for a file not open:
// `fileSize` as its check found it (-1: unknown).
std::optional<uint64_t> expectedBytesOf(const WaveInfo& wave, int64_t fileSize);

}  // namespace morvane
