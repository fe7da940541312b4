#include "wave/WaveTags.h"

#include <cstring>
#include <string>
#include <vector>

#include "wave/CueText.h"

namespace morvane {

namespace {

// A walk ends after this many chunks, so a file of tiny chunks is no burden.
constexpr int kMaxChunks = 1024;
// The most of a LIST chunk read: tags are short.
constexpr uint32_t kMaxListBytes = 64 * 1024;

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// A tag's text without the NULs that end it, as UTF-8; empty when it is
// not text.
std::string tagText(const uint8_t* p, size_t n) {
    std::string bytes(reinterpret_cast<const char*>(p), n);
    bytes.erase(bytes.find_last_not_of('\0') + 1);
    const std::optional<std::string> text = cueTextAsUtf8(bytes);
    return text ? *text : std::string();
}

// The INFO list's sub-chunks, from just after "INFO".
void readInfo(const std::vector<uint8_t>& list, AudioTags& tags) {
    const std::pair<const char*, std::string*> fields[] = {{"INAM", &tags.title},
                                                           {"IART", &tags.artist},
                                                           {"IPRD", &tags.album},
                                                           {"IPRT", &tags.trackNumber}};
    for (size_t at = 4; at + 8 <= list.size();) {
        const uint32_t size = le32(&list[at + 4]);
        const size_t body = at + 8;
        if (size > list.size() - body) {
            return;
        }
        for (const auto& [id, target] : fields) {
            if (std::memcmp(&list[at], id, 4) == 0 && target->empty()) {
                *target = tagText(&list[body], size);
            }
        }
        at = body + size + (size & 1u);
    }
}

}  // namespace

AudioTags readWaveTags(AudioFile& file) {
    AudioTags tags;
    uint8_t header[12];
    const int64_t fileSize = file.size();
    if (fileSize < 12 || !file.seek(0) || !readExactly(file, header, sizeof header) ||
        !(std::memcmp(header, "RIFF", 4) == 0 || std::memcmp(header, "RF64", 4) == 0) ||
        std::memcmp(header + 8, "WAVE", 4) != 0) {
        return tags;
    }
    uint64_t at = 12;
    for (int chunks = 0; chunks < kMaxChunks && at + 8 <= uint64_t(fileSize); ++chunks) {
        uint8_t chunk[8];
        if (!file.seek(at) || !readExactly(file, chunk, sizeof chunk)) {
            break;
        }
        const uint32_t size = le32(chunk + 4);
        // RF64's data chunk gives its size in ds64: nothing is read past it.
        if (std::memcmp(chunk, "data", 4) == 0 && size == 0xFFFFFFFFu) {
            break;
        }
        if (std::memcmp(chunk, "LIST", 4) == 0 && size >= 4 && size <= kMaxListBytes) {
            std::vector<uint8_t> list(size);
            if (readExactly(file, list.data(), list.size()) &&
                std::memcmp(list.data(), "INFO", 4) == 0) {
                readInfo(list, tags);
            }
        }
        at += 8 + uint64_t(size) + (size & 1u);
    }
    return tags;
}

}  // namespace morvane
