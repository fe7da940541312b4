#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "wave/AudioFile.h"
#include "wave/FlacInfo.h"
#include "wave/SignatureCheck.h"

namespace morvane {

// How a FLAC file played, once the decoder is done with it.
struct FlacOutcome {
    enum class Verdict {
        BitExact,      // played from start to end, and the audio matched its MD5 signature
        Damaged,       // frames were damaged or missing, or the audio did not match
        Unverifiable,  // played to the end undamaged, but the file has no signature
        Unchecked,     // not played from start to end (stopped early, or seeked)
        // Played from start to end undamaged, and the signature left to the
        // caller (SignatureCheck::Caller): nothing is known of a mismatch.
        Undamaged,
    };
    Verdict verdict = Verdict::Unchecked;
    bool playedToEnd = false;
    bool md5Mismatch = false;     // played through, and the signature did not match
    uint64_t damagedFrames = 0;   // frames that played as silence, or were missing
    uint64_t damagedSamples = 0;  // per channel
    // Decoded past the total STREAMINFO gives, and so not played: the file
    // is longer than it says.
    uint64_t samplesPastTotal = 0;
    uint32_t sampleRate = 0;  // for the time of the samples above

    // The damaged samples' play time in milliseconds, rounded.
    uint64_t damagedMillis() const { return millisOf(damagedSamples); }
    uint64_t millisOf(uint64_t samples) const {
        return sampleRate ? (samples * 1000 + sampleRate / 2) / sampleRate : 0;
    }
};

// Decodes a FLAC file with libFLAC into the bytes the board takes: frames of
// 6 bytes, 24-bit little-endian, left then right. 24-bit samples go out as
// they are; fewer bits are shifted up to 24 with zero low bits.
//
// libFLAC checks every frame's CRC. A frame that fails, or is lost with its
// sync, plays as silence of its own length, so the time and everything after
// it stay right: libFLAC fills such a gap itself up to 5 s, and this class
// fills what is left. A known total never grows: samples past it are
// dropped, and a last frame lost at the end is silence up to the total. A
// file cut short by more than a frame ends where its frames end. Without a
// total, frames lost at the very end cannot be told from the end. Every
// missing or damaged frame is counted.
//
// The read side works like a stream source's: every call is made on one
// thread (the read-ahead's reader). libFLAC reads the file through `file`,
// so the file layer's causes of a read error still apply. One frame of
// decoded audio is held at a time.
class FlacDecoder {
  public:
    enum class Opened {
        Ok,         // info() holds the STREAMINFO block
        Damaged,    // no STREAMINFO block could be read
        ReadError,  // the file could not be read: lastError() says why
    };

    // `file` is open; the FLAC stream begins at `flacOffset` ("fLaC").
    // `signature`: whether libFLAC compares the audio with the signature.
    FlacDecoder(AudioFile& file, uint64_t flacOffset,
                SignatureCheck signature = SignatureCheck::Decoder);
    ~FlacDecoder();
    FlacDecoder(const FlacDecoder&) = delete;
    FlacDecoder& operator=(const FlacDecoder&) = delete;

    // Reads the stream's beginning up to its STREAMINFO block, from the start.
    Opened open();
    const FlacInfo& info() const;

    // Up to `n` bytes of the board's frames: the count, 0 at the end of the
    // stream, -1 on a read error, whose FileCause code lastError() gives. A
    // read error ends the stream. The stream is a whole number of frames.
    int64_t read(void* buffer, size_t n);
    uint32_t lastError() const;

    // The next read() starts at `sample` (per channel; clamped to a known
    // total). libFLAC stops checking the MD5 signature after a seek, so the
    // outcome is Unchecked from then on, or Damaged. A sample in damaged
    // frames is silence up to the first good frame after it, as in playing
    // through. False when libFLAC could get nowhere near it; the stream then
    // goes on from wherever it finds a frame.
    bool seekToSample(uint64_t sample);

    // Where the stream stands, in samples per channel from the file's first:
    // the whole samples read() has given, counted from the sample of the last
    // seek when there was one.
    uint64_t samplePosition() const;

    // Ends decoding and tells how the file played: call once, after the last
    // read(). libFLAC compares the MD5 signature here, when it was asked to.
    FlacOutcome finish();

  private:
    // libFLAC's decoder and the audio it has decoded, in FlacDecoder.cpp, so
    // that libFLAC's headers stay there.
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace morvane
