/*
 * Builds a named set of small FLAC byte streams in memory: most encoded from a layout, one with a
 * tag in front, one with a byte flipped and one from a header-only helper.
 */
#include "tests/fuzz/FlacSeeds.h"

#include "fixtures/FlacFixture.h"

namespace morvane::test {

std::vector<std::pair<std::string, std::vector<uint8_t>>> flacSeeds() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    // A few hundred samples in frames of 192: several frames in a few KB.
    auto add = [&out](const std::string& name, FlacLayout layout) {
        // Overrides the zeros in the layouts below; 600 samples make three full blocks of 192 and
        // a last one of 24.
        layout.frames = 600;
        layout.blockSize = 192;
        out.emplace_back(name, encodeFlac(layout).bytes);
    };
    add("24-bit-96k", {2, 96000, 24, 0, 0, true});
    add("16-bit-44k", {2, 44100, 16, 0, 0, true});
    add("20-bit-48k", {2, 48000, 20, 0, 0, true});
    add("8-bit-8k", {2, 8000, 8, 0, 0, true});
    add("no-total-no-signature", {2, 44100, 16, 0, 0, false});
    add("mono", {1, 48000, 24, 0, 0, true});
    add("32-bit", {2, 48000, 32, 0, 0, true});
    add("384k", {2, 384000, 24, 0, 0, true});

    FlacLayout tagged{2, 44100, 16, 600, 192, true};
    std::vector<uint8_t> bytes = id3Tag(40, true);
    // Encoded once, untagged, for both the tagged and the damaged seed.
    const FlacFile file = encodeFlac(tagged);
    bytes.insert(bytes.end(), file.bytes.begin(), file.bytes.end());
    out.emplace_back("id3-tagged", bytes);

    std::vector<uint8_t> damaged = file.bytes;
    if (file.frameStarts.size() > 1) {
        // XOR with a nonzero value always changes the byte; 20 bytes in is past the frame's
        // header, and the first frame stays intact.
        damaged[file.frameStarts[1] + 20] ^= 0x5A;
    }
    out.emplace_back("damaged-frame", damaged);
    out.emplace_back("header-only", flacHeaderOnly(2, 48000, 24, 1000));
    return out;
}

}  // namespace morvane::test
