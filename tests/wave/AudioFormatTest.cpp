// Which files are FLAC: "fLaC" at the start, or after one ID3v2 tag.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/FlacFixture.h"
#include "fixtures/WaveFixture.h"
#include "wave/AudioFormat.h"
#include "wave/LocalAudioFile.h"

namespace morvane {
namespace {

using Bytes = std::vector<uint8_t>;

// Takes `a` by value, so the fixture handed in stays as it was and can be used again in the next
// table row.
Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The four bytes of `id`, then a STREAMINFO block header.
Bytes marker(const char* id) {
    // 0x80 is block type 0 with the last-metadata-block bit set; 0, 0, 34 is the block's length,
    // high byte first.
    return {uint8_t(id[0]), uint8_t(id[1]), uint8_t(id[2]), uint8_t(id[3]), 0x80, 0, 0, 34};
}

struct FormatCase {
    const char* name;
    Bytes bytes;
    AudioFormat format;
    // Where the marker starts, counted from the beginning of the file; rows of format Other expect
    // 0.
    uint64_t flacOffset;
};

TEST(DetectFormat, TableOfBeginnings) {
    const Bytes flac = marker("fLaC");
    Bytes notSyncsafe = test::id3Tag(16);
    // A syncsafe size byte keeps its top bit clear. 0x90 is the right 0x10 (16) with that bit set,
    // so a reader that merely masked it would still land on the marker: the row passes only if the
    // bit itself is checked.
    notSyncsafe[9] = 0x90;
    Bytes badVersion = test::id3Tag(16);
    // Byte 3 is the tag's major version, which is never 0xFF in ID3v2.
    badVersion[3] = 0xFF;
    // The size in a tag leaves out its 10-byte header and its 10-byte footer: 10 + 100 = 110
    // without a footer, 120 with one. At seven bits a byte, 2^21 is the first size that needs the
    // highest of the four size bytes.
    const FormatCase cases[] = {
        {"plain FLAC", flac, AudioFormat::Flac, 0},
        {"ID3v2 tag, then FLAC", cat(test::id3Tag(100), flac), AudioFormat::Flac, 110},
        {"tag with a footer", cat(test::id3Tag(100, true), flac), AudioFormat::Flac, 120},
        {"tag of 2^21 + 1 bytes", cat(test::id3Tag((1u << 21) + 1), flac), AudioFormat::Flac,
         (1u << 21) + 11},
        {"empty tag", cat(test::id3Tag(0), flac), AudioFormat::Flac, 10},
        {"WAVE", test::waveBytes({}), AudioFormat::Other, 0},
        {"tag, then WAVE", cat(test::id3Tag(100), test::waveBytes({})), AudioFormat::Other, 0},
        // The footer is there but the flag says none: "fLaC" is not where the
        // tag ends.
        {"footer not flagged",
         [&] {
             Bytes tagged = test::id3Tag(100, true);
             // Byte 5 holds the flags. With them cleared the tag ends at 110, where the footer's
             // bytes stand, and the marker is at 120.
             tagged[5] = 0;
             return cat(tagged, flac);
         }(),
         AudioFormat::Other, 0},
        {"size not syncsafe", cat(notSyncsafe, flac), AudioFormat::Other, 0},
        {"version 0xFF", cat(badVersion, flac), AudioFormat::Other, 0},
        {"tag to the end of the file", test::id3Tag(100), AudioFormat::Other, 0},
        {"three bytes of the marker", {'f', 'L', 'a'}, AudioFormat::Other, 0},
        {"marker in another case", marker("flac"), AudioFormat::Other, 0},
        {"empty file", {}, AudioFormat::Other, 0},
    };
    test::TempDir dir;
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        LocalAudioFile file;
        uint32_t cause = 0;
        ASSERT_TRUE(file.open(dir.write("f.bin", c.bytes), cause));
        const DetectedFormat found = detectFormat(file);
        EXPECT_EQ(found.format, c.format);
        EXPECT_EQ(found.flacOffset, c.flacOffset);
        file.close();
    }
}

}  // namespace
}  // namespace morvane
