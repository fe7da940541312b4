#include "wave/CueAlbum.h"

#include "texts/CueTexts.h"

namespace morvane {

namespace {

// The album as one sequence of parts, cut where the tracks begin.
class AlbumBuilder {
  public:
    AlbumBuilder(const CueSheet& sheet, const std::vector<CueFileFacts>& files)
        : sheet_(sheet), files_(files) {}

    bool build(std::vector<AlbumTrack>& tracks, CueRefusal& refusal);

  private:
    uint64_t samples(uint64_t position, size_t file) const {
        if (sheet_.positionsInSamples) {
            return position;
        }
        return position * files_[file].sampleRate / kCueFramesPerSecond;
    }
    bool moveTo(const CueIndex& index, CueRefusal& refusal);
    void addFrames(size_t file, uint64_t from, uint64_t to);
    void addSilence(uint64_t frames);
    void addToEnd();
    void cut(std::vector<AlbumTrack>& tracks) const;

    const CueSheet& sheet_;
    const std::vector<CueFileFacts>& files_;
    std::vector<TrackPart> parts_;
    std::vector<size_t> starts_;  // each track's first part
    size_t file_ = 0;             // where the parts have come to
    uint64_t at_ = 0;
};

// Frames that follow the last part in its file lengthen it, unless a track
// begins between them.
void AlbumBuilder::addFrames(size_t file, uint64_t from, uint64_t to) {
    if (to <= from) {
        return;
    }
    const size_t cut = starts_.empty() ? 0 : starts_.back();
    if (parts_.size() > cut && !parts_.back().silence && parts_.back().file == file &&
        parts_.back().firstFrame + parts_.back().frames == from) {
        parts_.back().frames += to - from;
        return;
    }
    parts_.push_back({false, file, from, to - from});
}

void AlbumBuilder::addSilence(uint64_t frames) {
    if (frames > 0) {
        parts_.push_back({true, 0, 0, frames});
    }
}

// The parts up to `index`, which the sheet gives in the album's order.
bool AlbumBuilder::moveTo(const CueIndex& index, CueRefusal& refusal) {
    for (; file_ < index.file; ++file_, at_ = 0) {
        addFrames(file_, at_, files_[file_].frames);
    }
    const CueFileFacts& file = files_[index.file];
    const uint64_t to = samples(index.position, index.file);
    if (file.playable && to > file.frames) {
        const uint64_t length = sheet_.positionsInSamples || file.sampleRate == 0
                                    ? 0
                                    : file.frames * kCueFramesPerSecond / file.sampleRate;
        const std::string at = sheet_.positionsInSamples ? std::to_string(index.position)
                                                         : cueTimeText(index.position);
        refusal = {index.line,
                   cueIndexPastEndText("INDEX " + std::string(index.number < 10 ? "0" : "") +
                                           std::to_string(index.number),
                                       at, file.name, cueTimeText(length))};
        return false;
    }
    addFrames(index.file, at_, to);
    at_ = to;
    return true;
}

void AlbumBuilder::addToEnd() {
    for (; file_ < files_.size(); ++file_, at_ = 0) {
        addFrames(file_, at_, files_[file_].frames);
    }
}

bool AlbumBuilder::build(std::vector<AlbumTrack>& tracks, CueRefusal& refusal) {
    const CueTrack* before = nullptr;
    for (const CueTrack& track : sheet_.tracks) {
        // The silence between two tracks: the POSTGAP of the one before and
        // the PREGAP of this one, at the rate of this one's first index.
        const CueIndex& first = track.indexes.front();
        if (!moveTo(first, refusal)) {
            return false;
        }
        const uint64_t gap = (before ? before->postgap : 0) + track.pregap;
        addSilence(samples(gap, first.file));
        if (!moveTo(*track.index(1), refusal)) {
            return false;
        }
        starts_.push_back(parts_.size());
        before = &track;
    }
    addToEnd();
    addSilence(samples(before->postgap, before->file));
    cut(tracks);
    return true;
}

void AlbumBuilder::cut(std::vector<AlbumTrack>& tracks) const {
    tracks.clear();
    bool hidden = false;
    for (size_t i = 0; i < starts_.front(); ++i) {
        hidden = hidden || !parts_[i].silence;
    }
    if (hidden) {
        AlbumTrack entry;
        entry.file = 0;
        entry.sampleRate = files_[0].sampleRate;
        entry.parts.assign(parts_.begin(), parts_.begin() + long(starts_.front()));
        tracks.push_back(std::move(entry));
    }
    for (size_t t = 0; t < sheet_.tracks.size(); ++t) {
        const CueTrack& track = sheet_.tracks[t];
        AlbumTrack entry;
        entry.number = track.number;
        entry.title = track.title;
        entry.performer = track.performer;
        entry.songwriter = track.songwriter;
        entry.isrc = track.isrc;
        entry.file = track.file;
        entry.startFrame = samples(track.index(1)->position, track.file);
        entry.sampleRate = files_[track.file].sampleRate;
        // Silence before track 1 with no audio before it is track 1's own.
        const size_t from = t == 0 && !hidden ? 0 : starts_[t];
        const size_t to = t + 1 < starts_.size() ? starts_[t + 1] : parts_.size();
        entry.parts.assign(parts_.begin() + long(from), parts_.begin() + long(to));
        tracks.push_back(std::move(entry));
    }
    // A file that cannot play has no known length: its own tracks and any
    // with frames of it are not offered.
    for (AlbumTrack& entry : tracks) {
        entry.playable = files_[entry.file].playable;
        for (const TrackPart& p : entry.parts) {
            entry.playable = entry.playable && (p.silence || files_[p.file].playable);
        }
    }
}

}  // namespace

bool layOutAlbum(const CueSheet& sheet, const std::vector<CueFileFacts>& files,
                 std::vector<AlbumTrack>& tracks, CueRefusal& refusal) {
    if (sheet.tracks.empty() || files.size() != sheet.files.size()) {
        refusal = {0, kMsgCueNoTracks};
        return false;
    }
    return AlbumBuilder(sheet, files).build(tracks, refusal);
}

}  // namespace morvane
