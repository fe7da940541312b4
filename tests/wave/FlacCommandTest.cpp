// The flac command (Debian's flac) on a WAVE file makes a file this decoder
// plays as the WAVE file's samples: 24-bit ones as their very bytes, fewer
// bits shifted up to 24. The convert hint for 16-bit WAVE files names it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/WaveFixture.h"
#include "tests/wave/FlacDecoding.h"

namespace morvane {
namespace {

using Bytes = std::vector<uint8_t>;

// The data chunk of a WAVE file of `bits`-bit stereo samples, widened to the
// board's 24 bits with zero low bytes.
Bytes widened(const Bytes& data, uint32_t bits) {
    const size_t width = bits / 8;
    Bytes out;
    for (size_t at = 0; at + width <= data.size(); at += width) {
        out.insert(out.end(), 3 - width, 0);
        out.insert(out.end(), data.begin() + ptrdiff_t(at), data.begin() + ptrdiff_t(at + width));
    }
    return out;
}

TEST(FlacCommand, MakesFilesThatPlayAsTheWaveSamples) {
    test::TempDir dir;
    for (const uint16_t bits : {uint16_t(16), uint16_t(24)}) {
        SCOPED_TRACE(bits);
        test::WaveLayout layout;
        layout.sampleRate = 44100;
        layout.bitsPerSample = bits;
        layout.dataBytes = uint64_t(44100) * 2 * (bits / 8);  // one second
        const std::string wav = dir.writeWave("in.wav", layout);
        const std::string flac = dir.file("in.flac");
        // As a user types it: `flac FILE.wav` writes FILE.flac beside it.
        ASSERT_EQ(std::system(("flac -s -f \"" + wav + "\"").c_str()), 0);
        const test::Decoded got = test::decodePath(flac);
        ASSERT_EQ(got.opened, FlacDecoder::Opened::Ok);
        EXPECT_EQ(got.info.bitsPerSample, bits);
        EXPECT_EQ(got.info.sampleRate, 44100u);
        const Bytes wave = test::waveBytes(layout);
        const Bytes data(wave.end() - ptrdiff_t(layout.dataBytes), wave.end());
        EXPECT_TRUE(got.bytes == widened(data, bits));
        EXPECT_EQ(got.outcome.verdict, FlacOutcome::Verdict::BitExact);
    }
}

}  // namespace
}  // namespace morvane
