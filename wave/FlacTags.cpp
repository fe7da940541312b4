/*
 * Gathers the tags, front cover and cue sheet stored in a FLAC file's metadata blocks. libFLAC
 * reads the blocks through callbacks over the caller's AudioFile, which show it the stream as if
 * it began at offset 0. One pass over the blocks fills the tags and holds back both possible cue
 * sheets, the CUESHEET comment's text and the CUESHEET block's tracks. The choice between them
 * comes after the pass, so the order of the blocks in the file does not matter.
 */
#include "wave/FlacTags.h"

#include <FLAC/metadata.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "wave/CueSheetReader.h"

namespace morvane {

namespace {

// The file from `base` on, as libFLAC's metadata reader takes a stream: it
// must find "fLaC" at the start, after any ID3v2 tag.
struct StreamView {
    AudioFile& file;
    uint64_t base;
    // Kept equal to the file's own position less `base`: reads and successful seeks move both, and
    // tellView() answers from here without asking the file.
    uint64_t at = 0;  // from base
    bool failed = false;
};

StreamView& viewOf(FLAC__IOHandle handle) {
    return *static_cast<StreamView*>(handle);
}

// fread's contract: the result counts whole items, not bytes. With size 4 and count 3, a file that
// ends after 10 bytes gives 2, while `at` still moves on by 10.
size_t readView(void* ptr, size_t size, size_t count, FLAC__IOHandle handle) {
    StreamView& v = viewOf(handle);
    const size_t want = size * count;
    size_t got = 0;
    // One read may give fewer bytes than asked for, so it repeats until the request is filled, the
    // file ends or a read fails. Size 0 must stay out, also from the division below.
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

// fseek's contract: 0 on success, -1 on failure, and a failed seek leaves `at` as it was. With
// base 100 and a file of 1000 bytes, offset -10 from SEEK_END gives 900 - 10 = 890 in the view,
// byte 990 of the file.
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
    // A target before the view's start is refused here, ahead of the cast, which would turn a
    // negative value into a huge offset.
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
    // A size that cannot be had (negative) counts as not at the end.
    return size >= 0 && v.base + v.at >= uint64_t(size) ? 1 : 0;
}

struct ChainDeleter {
    void operator()(FLAC__Metadata_Chain* chain) const { FLAC__metadata_chain_delete(chain); }
};
struct IteratorDeleter {
    void operator()(FLAC__Metadata_Iterator* it) const { FLAC__metadata_iterator_delete(it); }
};

// The value of a "NAME=value" comment whose name is `name` (upper case) in
// any case; nothing for another name.
std::optional<std::string> commentValue(const FLAC__StreamMetadata_VorbisComment_Entry& entry,
                                        const std::string& name) {
    // The length test comes before the look at the '=', which keeps that index inside the entry.
    // It also lets "TITLE=" through, with an empty value.
    if (entry.entry == nullptr || entry.length <= name.size() || entry.entry[name.size()] != '=') {
        return std::nullopt;
    }
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = static_cast<char>(entry.entry[i]);
        // Only the comment's side is raised to upper case, and only for ASCII letters, so a `name`
        // with a lower case letter would never match.
        if ((c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c) != name[i]) {
            return std::nullopt;
        }
    }
    return std::string(reinterpret_cast<const char*>(entry.entry) + name.size() + 1,
                       entry.length - name.size() - 1);
}

// TITLE, ARTIST, ALBUM, TRACKNUMBER and CUESHEET: the first of each.
void readComments(const FLAC__StreamMetadata_VorbisComment& comments, AudioTags& tags,
                  std::string& cueText) {
    const std::pair<const char*, std::string*> fields[] = {{"TITLE", &tags.title},
                                                           {"ARTIST", &tags.artist},
                                                           {"ALBUM", &tags.album},
                                                           {"TRACKNUMBER", &tags.trackNumber},
                                                           {"CUESHEET", &cueText}};
    for (FLAC__uint32 i = 0; i < comments.num_comments; ++i) {
        for (const auto& [name, target] : fields) {
            // Being empty is what marks a field as not yet found: after "TITLE=" a later
            // "TITLE=Abc" is still taken. It holds across several comment blocks too, since the
            // targets outlive this call.
            if (target->empty()) {
                if (std::optional<std::string> value = commentValue(comments.comments[i], name)) {
                    *target = std::move(*value);
                }
            }
        }
    }
}

std::vector<FlacCueTrackData> tracksOf(const FLAC__StreamMetadata_CueSheet& block) {
    std::vector<FlacCueTrackData> tracks;
    for (FLAC__uint32 i = 0; i < block.num_tracks; ++i) {
        const FLAC__StreamMetadata_CueSheet_Track& t = block.tracks[i];
        FlacCueTrackData data;
        data.number = t.number;
        data.offset = t.offset;
        data.audio = t.type == 0;
        data.preEmphasis = t.pre_emphasis != 0;
        // The length is bounded by the array, so an ISRC that fills it without a terminator is not
        // read past its end.
        data.isrc.assign(t.isrc, strnlen(t.isrc, sizeof t.isrc));
        for (FLAC__byte j = 0; t.indices != nullptr && j < t.num_indices; ++j) {
            data.indexes.emplace_back(t.indices[j].number, t.indices[j].offset);
        }
        tracks.push_back(std::move(data));
    }
    return tracks;
}

// A CUESHEET comment's sheet, when it names one FILE: that file is this one.
std::optional<CueSheet> sheetOfComment(const std::string& text,
                                       std::optional<CueRefusal>& refusal) {
    CueRead read = readCueSheet(text);
    if (read.sheet && read.sheet->files.size() == 1) {
        return std::move(read.sheet);
    }
    // Two ways to get here: the text gave no sheet, and the reader's own refusal is passed on, or
    // it gave one whose FILE count is not one.
    refusal = read.sheet ? CueRefusal{0, "It names more than one FILE."} : read.refusal;
    return std::nullopt;
}

}  // namespace

// One track that breaks a rule refuses the whole sheet. Numbers must rise, indexes must start at 0
// or 1 and go up by one, and positions must not fall, from one track to the next as well. Data
// tracks are held to the same rules, then left out and named in `leftOut`.
std::optional<CueSheet> cueSheetOfFlacTracks(const std::vector<FlacCueTrackData>& tracks) {
    CueSheet sheet;
    sheet.positionsInSamples = true;
    sheet.files.push_back({"", "FLAC", 0});
    uint32_t lastNumber = 0;
    uint64_t lastPosition = 0;
    // The last track is the lead-out: where the audio ends.
    for (size_t i = 0; i + 1 < tracks.size(); ++i) {
        const FlacCueTrackData& t = tracks[i];
        if (t.number <= lastNumber || t.indexes.empty() || t.indexes.front().first > 1) {
            return std::nullopt;
        }
        lastNumber = t.number;
        CueTrack track;
        track.number = t.number;
        track.isrc = t.isrc;
        track.flags = t.preEmphasis ? "PRE" : "";
        for (const auto& [number, offset] : t.indexes) {
            // An index's offset counts from its track: a track at 1000 with index 1 at 588 puts
            // that index at sample 1588.
            const uint64_t position = t.offset + offset;
            if ((!track.indexes.empty() && number != track.indexes.back().number + 1) ||
                position < lastPosition) {
                return std::nullopt;
            }
            lastPosition = position;
            track.indexes.push_back({number, position, 0, 0});
        }
        // A track with index 0 alone passes the checks above, but has no index 1 to start from.
        if (track.index(1) == nullptr) {
            return std::nullopt;
        }
        if (t.audio) {
            sheet.tracks.push_back(std::move(track));
        } else {
            sheet.leftOut += (sheet.leftOut.empty() ? "track " : ", track ") +
                             std::to_string(t.number) + " (data)";
        }
    }
    if (sheet.tracks.empty()) {
        return std::nullopt;
    }
    return sheet;
}

std::optional<FlacTags> readFlacTags(AudioFile& file, uint64_t flacOffset) {
    if (!file.isOpen() || !file.seek(flacOffset)) {
        return std::nullopt;
    }
    StreamView view{file, flacOffset};
    // The null entries are the write and close callbacks: the chain is only read, and the file
    // stays open for the caller.
    const FLAC__IOCallbacks callbacks = {readView, nullptr, seekView, tellView, eofView, nullptr};
    const std::unique_ptr<FLAC__Metadata_Chain, ChainDeleter> chain(FLAC__metadata_chain_new());
    if (!chain || !FLAC__metadata_chain_read_with_callbacks(chain.get(), &view, callbacks)) {
        return std::nullopt;
    }
    // Declared after the chain it walks, so it is destroyed before it.
    const std::unique_ptr<FLAC__Metadata_Iterator, IteratorDeleter> it(
        FLAC__metadata_iterator_new());
    if (!it) {
        return std::nullopt;
    }
    FlacTags tags;
    std::string cueText;
    std::optional<CueSheet> blockSheet;
    FLAC__metadata_iterator_init(it.get(), chain.get());
    do {
        const FLAC__StreamMetadata* block = FLAC__metadata_iterator_get_block(it.get());
        if (block == nullptr) {
            // In a do-while, `continue` goes to the condition, so the iterator still moves on.
            continue;
        }
        if (block->type == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
            readComments(block->data.vorbis_comment, tags.tags, cueText);
        } else if (block->type == FLAC__METADATA_TYPE_CUESHEET && !blockSheet) {
            // A block whose tracks are refused leaves `blockSheet` empty, and a later CUESHEET
            // block gets its turn.
            blockSheet = cueSheetOfFlacTracks(tracksOf(block->data.cue_sheet));
        } else if (block->type == FLAC__METADATA_TYPE_PICTURE && !tags.frontCover &&
                   block->data.picture.type == FLAC__STREAM_METADATA_PICTURE_TYPE_FRONT_COVER) {
            const FLAC__StreamMetadata_Picture& p = block->data.picture;
            // Type and bytes are copied, as the block's memory goes with the chain on return.
            tags.frontCover = FlacPicture{p.mime_type ? p.mime_type : "",
                                          std::vector<uint8_t>(p.data, p.data + p.data_length)};
        }
    } while (FLAC__metadata_iterator_next(it.get()));
    if (!cueText.empty()) {
        tags.cueSheet = sheetOfComment(cueText, tags.cueCommentRefusal);
    }
    // The comment's sheet comes first, the block's is the fallback. `cueCommentRefusal` stays set
    // even when the block's sheet is used.
    if (!tags.cueSheet) {
        tags.cueSheet = std::move(blockSheet);
    }
    return tags;
}

}  // namespace morvane
