#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wave/CueSheet.h"

namespace morvane {

// What the album's layout needs of each file of a sheet, from its header.
struct CueFileFacts {
    bool playable = false;    // else no track with a part of it is offered
    uint32_t sampleRate = 0;  // when playable
    uint64_t frames = 0;      // when playable: samples per channel
    std::string name;         // as messages name it
};

// A stretch of a track: frames of one file, or silence the file does not
// hold (a PREGAP or POSTGAP), sent as zero frames.
struct TrackPart {
    bool silence = false;
    size_t file = 0;          // of the sheet's files; not for silence
    uint64_t firstFrame = 0;  // in the file; not for silence
    uint64_t frames = 0;
};

// One entry of the album as it plays: from its INDEX 01 to the next track's
// INDEX 01, so a pregap in the file plays at the end of the track before it
// and the album played from its start gives every frame of its files in
// order. Number 0 is the audio before track 1's INDEX 01 (a hidden track).
struct AlbumTrack {
    uint32_t number = 0;
    std::string title, performer, songwriter, isrc;
    size_t file = 0;          // the file its INDEX 01 is in
    uint64_t startFrame = 0;  // INDEX 01 in that file, in samples
    uint32_t sampleRate = 0;  // of that file
    std::vector<TrackPart> parts;
    bool playable = true;  // every file it has frames of can play

    uint64_t frames() const {
        uint64_t sum = 0;
        for (const TrackPart& p : parts) {
            sum += p.frames;
        }
        return sum;
    }
};

// Lays the sheet's tracks out over its files, `files` giving what each of
// the sheet's FILEs holds (in the sheet's order). False with `refusal` set
// when an INDEX lies past its file's end.
bool layOutAlbum(const CueSheet& sheet, const std::vector<CueFileFacts>& files,
                 std::vector<AlbumTrack>& tracks, CueRefusal& refusal);

}  // namespace morvane
