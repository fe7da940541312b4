/*
 * Builds FLAC test data in memory: files encoded by libFLAC, and headers and ID3 tags packed by
 * hand. encodeFlac feeds interleaved samples to a stream encoder whose callbacks write into a
 * FlacFile through one shared Sink, noting where the audio frames lie. The sample generator starts
 * from a fixed seed, so the same layout gives the same samples each time, and boardBytes turns
 * samples into the byte stream to compare with.
 */
#include "doubles/FlacFixture.h"

#include <FLAC/stream_encoder.h>

#include <cmath>
#include <cstring>

namespace morvane::test {

namespace {

// The encoder writes the file into `out`, and records where frames begin.
struct Sink {
    FlacFile* file;
    size_t at = 0;
};

FLAC__StreamEncoderWriteStatus onWrite(const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                       size_t bytes, uint32_t samples, uint32_t, void* data) {
    Sink& sink = *static_cast<Sink*>(data);
    std::vector<uint8_t>& out = sink.file->bytes;
    // Metadata arrives with a sample count of zero, so neither the first header blocks nor a
    // STREAMINFO rewritten at the end is taken for a frame.
    if (samples > 0) {
        // The encoder writes each frame in one call.
        sink.file->frameStarts.push_back(sink.at);
        sink.file->framesEnd = sink.at + bytes;
    }
    // Grows only when the write passes the end: after a seek back, the new bytes replace old ones
    // and the length stays.
    if (sink.at + bytes > out.size()) {
        out.resize(sink.at + bytes);
    }
    std::memcpy(out.data() + sink.at, buffer, bytes);
    sink.at += bytes;
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

FLAC__StreamEncoderSeekStatus onSeek(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* data) {
    static_cast<Sink*>(data)->at = size_t(offset);
    return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

FLAC__StreamEncoderTellStatus onTell(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* data) {
    *offset = static_cast<Sink*>(data)->at;
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

}  // namespace

std::vector<int32_t> flacTestSamples(const FlacLayout& layout) {
    std::vector<int32_t> samples(size_t(layout.frames * layout.channels));
    const double top = std::ldexp(1.0, int(layout.bitsPerSample) - 1) - 1;
    uint64_t noise = 0x2545F4914F6CDD1Dull;
    for (size_t i = 0; i < samples.size(); ++i) {
        noise ^= noise << 13;
        noise ^= noise >> 7;
        noise ^= noise << 17;
        const double tone =
            std::sin(double(uint64_t(i / layout.channels)) * 0.05 + double(i % layout.channels));
        const double jitter = double(int64_t(noise % 2001) - 1000) / 1000.0;
        // The peaks reach at most 0.95 of full scale, so the clamp below is only a guard.
        const double v = tone * top * 0.9 + jitter * top * 0.05;
        samples[i] = int32_t(std::lround(std::fmax(-top - 1, std::fmin(top, v))));
    }
    return samples;
}

FlacFile encodeFlac(const FlacLayout& layout) {
    return encodeFlac(layout, flacTestSamples(layout));
}

// `samples` must hold at least frames * channels values, as the encoder reads that many. If no
// encoder can be made the result still carries the samples; after a failed step it is empty
// throughout.
FlacFile encodeFlac(const FlacLayout& layout, const std::vector<int32_t>& samples) {
    FlacFile file;
    file.samples = samples;
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    if (!encoder) {
        return file;
    }
    FLAC__stream_encoder_set_channels(encoder, layout.channels);
    FLAC__stream_encoder_set_bits_per_sample(encoder, layout.bitsPerSample);
    FLAC__stream_encoder_set_sample_rate(encoder, layout.sampleRate);
    FLAC__stream_encoder_set_blocksize(encoder, layout.blockSize);
    FLAC__stream_encoder_set_compression_level(encoder, 5);
    // Rates and depths outside the streamable subset are what some tests want.
    FLAC__stream_encoder_set_streamable_subset(encoder, false);
    Sink sink{&file};
    bool ok = FLAC__stream_encoder_init_stream(encoder, onWrite, layout.seekable ? onSeek : nullptr,
                                               layout.seekable ? onTell : nullptr, nullptr,
                                               &sink) == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    ok = ok &&
         FLAC__stream_encoder_process_interleaved(encoder, samples.data(), uint32_t(layout.frames));
    // Stands before `ok` so that it runs even after a failure. It writes out the samples still
    // buffered: 20000 frames in blocks of 4096 leave a last block of 3616. With seeking it also
    // goes back to fill in STREAMINFO.
    ok = FLAC__stream_encoder_finish(encoder) && ok;
    FLAC__stream_encoder_delete(encoder);
    if (!ok) {
        return FlacFile{};
    }
    return file;
}

std::vector<uint8_t> boardBytes(const std::vector<int32_t>& samples, uint32_t bitsPerSample) {
    std::vector<uint8_t> out;
    out.reserve(samples.size() * 3);
    for (int32_t s : samples) {
        // A 16-bit 0x1234 becomes 0x123400 and goes out as 00 34 12. The cast keeps the
        // two's-complement bits of negative samples; the depth must not exceed 24.
        const uint32_t v = uint32_t(s) << (24 - bitsPerSample);
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v >> 16));
    }
    return out;
}

std::vector<uint8_t> flacHeaderOnly(uint32_t channels, uint32_t sampleRate, uint32_t bitsPerSample,
                                    uint64_t totalSamples) {
    std::vector<uint8_t> out = {'f', 'L', 'a', 'C', 0x80, 0, 0, 34};  // last block, STREAMINFO
    // Block sizes 4096, frame sizes unknown.
    for (uint8_t b : {0x10, 0x00, 0x10, 0x00, 0, 0, 0, 0, 0, 0}) {
        out.push_back(b);
    }
    // 20 bits of rate, 3 of channels - 1, 5 of bits - 1, 36 of total samples.
    const uint64_t packed = (uint64_t(sampleRate) << 44) | (uint64_t(channels - 1) << 41) |
                            (uint64_t(bitsPerSample - 1) << 36) | (totalSamples & 0xFFFFFFFFFull);
    // Most significant byte first: 96000 Hz, 2 channels, 24 bits and a total of 0 start with 17 70
    // 03 70.
    for (int shift = 56; shift >= 0; shift -= 8) {
        out.push_back(uint8_t(packed >> shift));
    }
    out.resize(out.size() + 16, 0);  // no MD5 signature
    return out;
}

std::vector<uint8_t> id3Tag(uint32_t bodyBytes, bool footer) {
    std::vector<uint8_t> out = {'I', 'D', '3', 4, 0, uint8_t(footer ? 0x10 : 0)};
    // Seven bits per byte, high part first: 200 gives 0, 0, 1, 72. The size leaves out header and
    // footer, and must be below 2^28.
    for (int shift = 21; shift >= 0; shift -= 7) {
        out.push_back(uint8_t((bodyBytes >> shift) & 0x7F));
    }
    out.resize(out.size() + bodyBytes, 0);
    if (footer) {
        for (size_t i = 0; i < 10; ++i) {
            out.push_back(i < 3 ? uint8_t("3DI"[i]) : out[i]);
        }
    }
    return out;
}

}  // namespace morvane::test
