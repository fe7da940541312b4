/*
 * Drains a whole FLAC file through the decoder and gathers the outcome in one value for tests to
 * compare. decodePath opens the file, and decodeAll detects the stream's offset, then opens, reads
 * and finishes the decoder. Decoder failures are recorded in the result, not reported as test
 * failures, so damaged files can be examined too.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/FlacFixture.h"
#include "wave/AudioFormat.h"
#include "wave/FlacDecoder.h"
#include "wave/LocalAudioFile.h"

namespace morvane::test {

// What a FlacDecoder gave of a whole file.
struct Decoded {
    FlacDecoder::Opened opened = FlacDecoder::Opened::Damaged;
    FlacInfo info;
    std::vector<uint8_t> bytes;
    bool readError = false;
    // Taken from lastError() after a failed open or read, otherwise left at 0.
    uint32_t cause = 0;
    FlacOutcome outcome;
};

// Reads `file` (open) through the decoder to its end in reads of `chunk`
// bytes, as the read-ahead's reader would, then finishes.
inline Decoded decodeAll(AudioFile& file, size_t chunk = 65536,
                         SignatureCheck signature = SignatureCheck::Decoder) {
    Decoded d;
    const DetectedFormat format = detectFormat(file);
    EXPECT_EQ(format.format, AudioFormat::Flac);
    FlacDecoder decoder(file, format.flacOffset, signature);
    d.opened = decoder.open();
    if (d.opened != FlacDecoder::Opened::Ok) {
        d.cause = decoder.lastError();
        return d;
    }
    d.info = decoder.info();
    std::vector<uint8_t> buffer(chunk);
    for (;;) {
        const int64_t got = decoder.read(buffer.data(), buffer.size());
        if (got < 0) {
            d.readError = true;
            d.cause = decoder.lastError();
            break;
        }
        if (got == 0) {
            break;
        }
        // A read may give less than the buffer holds; only its first `got` bytes are new.
        d.bytes.insert(d.bytes.end(), buffer.begin(), buffer.begin() + got);
    }
    // A read error leaves the loop too, so the bytes before it and an outcome are still returned.
    d.outcome = decoder.finish();
    return d;
}

inline Decoded decodePath(const std::string& path, size_t chunk = 65536,
                          SignatureCheck signature = SignatureCheck::Decoder) {
    LocalAudioFile file;
    uint32_t cause = 0;
    EXPECT_TRUE(file.open(path, cause)) << path << " cause " << cause;
    return decodeAll(file, chunk, signature);
}

}  // namespace morvane::test
