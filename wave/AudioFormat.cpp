#include "wave/AudioFormat.h"

#include <cstring>

namespace morvane {

namespace {

constexpr char kFlacMarker[4] = {'f', 'L', 'a', 'C'};

// An ID3v2 header: "ID3", version and revision (never 0xFF), flags, and the
// tag's size after the header in four bytes of seven bits each.
constexpr size_t kId3HeaderBytes = 10;
constexpr size_t kId3FooterBytes = 10;
constexpr uint8_t kId3FooterFlag = 0x10;

bool isFlacMarker(const uint8_t* p) {
    return std::memcmp(p, kFlacMarker, sizeof kFlacMarker) == 0;
}

// The whole tag's length, header and footer included, or 0 when `h` is not
// an ID3v2 header.
uint64_t id3TagLength(const uint8_t (&h)[kId3HeaderBytes]) {
    if (std::memcmp(h, "ID3", 3) != 0 || h[3] == 0xFF || h[4] == 0xFF) {
        return 0;
    }
    uint64_t size = 0;
    for (size_t i = 6; i < kId3HeaderBytes; ++i) {
        if (h[i] & 0x80) {
            return 0;  // not syncsafe
        }
        size = (size << 7) | h[i];
    }
    return kId3HeaderBytes + size + ((h[5] & kId3FooterFlag) ? kId3FooterBytes : 0);
}

}  // namespace

DetectedFormat detectFormat(AudioFile& file) {
    uint8_t head[kId3HeaderBytes] = {};
    if (!file.seek(0) || !readExactly(file, head, sizeof kFlacMarker)) {
        return {};
    }
    if (isFlacMarker(head)) {
        return {AudioFormat::Flac, 0};
    }
    if (!readExactly(file, head + sizeof kFlacMarker, sizeof head - sizeof kFlacMarker)) {
        return {};
    }
    const uint64_t tag = id3TagLength(head);
    uint8_t marker[sizeof kFlacMarker];
    if (tag == 0 || !file.seek(tag) || !readExactly(file, marker, sizeof marker) ||
        !isFlacMarker(marker)) {
        return {};
    }
    return {AudioFormat::Flac, tag};
}

}  // namespace morvane
