/*
 * Lets libFLAC parse the stream's metadata through C callbacks that work on a StreamView, then
 * walks the parsed blocks for the first comment that titleOf accepts. The view shifts positions by
 * its base, so libFLAC counts from 0 at the stream's start. readFlacTitle must seek there before
 * the chain is read, since a new view counts from 0 without moving the file.
 */
#include "wave/FlacTitle.h"

#include <FLAC/metadata.h>

#include <cstdio>
#include <memory>

namespace morvane {

namespace {

// The file from `base` on, as libFLAC's metadata reader takes a stream: it
// must find "fLaC" at the start, after any ID3v2 tag.
struct StreamView {
    AudioFile& file;
    uint64_t base;
    uint64_t at = 0;  // from base
    bool failed = false;
};

StreamView& viewOf(FLAC__IOHandle handle) {
    return *static_cast<StreamView*>(handle);
}

// Counts whole items, as fread does, while `at` moves by bytes: with size 4 and count 3, 10 bytes
// read give 2 items and move `at` by 10.
size_t readView(void* ptr, size_t size, size_t count, FLAC__IOHandle handle) {
    StreamView& v = viewOf(handle);
    const size_t want = size * count;
    size_t got = 0;
    while (size != 0 && got < want) {
        const int64_t n = v.file.read(static_cast<uint8_t*>(ptr) + got, want - got);
        if (n <= 0) {
            v.failed = n < 0;
            break;
        }
        got += size_t(n);
    }
    v.at += got;
    return size == 0 ? 0 : got / size;
}

// Returns 0 or -1 as fseek does, and leaves `at` alone on failure. From the end, with base 100 and
// a file of 1000 bytes, offset -10 gives 900 - 10 = 890 in the stream, byte 990 of the file.
int seekView(FLAC__IOHandle handle, FLAC__int64 offset, int whence) {
    StreamView& v = viewOf(handle);
    int64_t to = offset;
    if (whence == SEEK_CUR) {
        to += int64_t(v.at);
    } else if (whence == SEEK_END) {
        const int64_t size = v.file.size();
        if (size < 0) {
            return -1;
        }
        to += size - int64_t(v.base);
    }
    if (to < 0 || !v.file.seek(v.base + uint64_t(to))) {
        return -1;
    }
    v.at = uint64_t(to);
    return 0;
}

FLAC__int64 tellView(FLAC__IOHandle handle) {
    return FLAC__int64(viewOf(handle).at);
}

int eofView(FLAC__IOHandle handle) {
    StreamView& v = viewOf(handle);
    const int64_t size = v.file.size();
    return size >= 0 && v.base + v.at >= uint64_t(size) ? 1 : 0;
}

struct ChainDeleter {
    void operator()(FLAC__Metadata_Chain* chain) const { FLAC__metadata_chain_delete(chain); }
};
struct IteratorDeleter {
    void operator()(FLAC__Metadata_Iterator* it) const { FLAC__metadata_iterator_delete(it); }
};

// "TITLE=..." in any case of the name.
std::optional<std::string> titleOf(const FLAC__StreamMetadata_VorbisComment_Entry& entry) {
    constexpr char kName[] = "TITLE=";
    constexpr size_t kNameLength = sizeof kName - 1;
    // The `<=` also turns away a bare "TITLE=", so an empty title counts as none and the search
    // goes on.
    if (entry.entry == nullptr || entry.length <= kNameLength) {
        return std::nullopt;
    }
    for (size_t i = 0; i < kNameLength; ++i) {
        const char c = static_cast<char>(entry.entry[i]);
        if ((c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c) != kName[i]) {
            return std::nullopt;
        }
    }
    return std::string(reinterpret_cast<const char*>(entry.entry) + kNameLength,
                       entry.length - kNameLength);
}

}  // namespace

std::optional<std::string> readFlacTitle(AudioFile& file, uint64_t flacOffset) {
    if (!file.isOpen() || !file.seek(flacOffset)) {
        return std::nullopt;
    }
    StreamView view{file, flacOffset};
    // No write callback, as the chain is only read, and no close callback, as the file stays the
    // caller's to close.
    const FLAC__IOCallbacks callbacks = {readView, nullptr, seekView, tellView, eofView, nullptr};
    const std::unique_ptr<FLAC__Metadata_Chain, ChainDeleter> chain(FLAC__metadata_chain_new());
    if (!chain || !FLAC__metadata_chain_read_with_callbacks(chain.get(), &view, callbacks)) {
        return std::nullopt;
    }
    // Declared after the chain, so it is destroyed first, while the chain it points into still
    // exists.
    const std::unique_ptr<FLAC__Metadata_Iterator, IteratorDeleter> it(
        FLAC__metadata_iterator_new());
    if (!it) {
        return std::nullopt;
    }
    FLAC__metadata_iterator_init(it.get(), chain.get());
    do {
        const FLAC__StreamMetadata* block = FLAC__metadata_iterator_get_block(it.get());
        if (block == nullptr || block->type != FLAC__METADATA_TYPE_VORBIS_COMMENT) {
            // In a do-while this jumps to the condition, so the walk still moves to the next
            // block.
            continue;
        }
        const FLAC__StreamMetadata_VorbisComment& comments = block->data.vorbis_comment;
        for (FLAC__uint32 i = 0; i < comments.num_comments; ++i) {
            if (std::optional<std::string> title = titleOf(comments.comments[i])) {
                return title;
            }
        }
    } while (FLAC__metadata_iterator_next(it.get()));
    return std::nullopt;
}

}  // namespace morvane
