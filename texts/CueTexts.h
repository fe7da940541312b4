#pragma once

// What the player says of a cue sheet: its refusals, each after the sheet's
// name and the line it is about ("Album.cue, line 12: ..."), and the notes
// that go with a sheet that plays.

#include <cstdint>
#include <string>

namespace morvane {

// "Album.cue, line 12: " before a refusal of one line; "Album.cue: " before
// one of the whole sheet (line 0).
inline std::string cueWhereText(const std::string& sheet, uint32_t line) {
    return line == 0 ? sheet + ": " : sheet + ", line " + std::to_string(line) + ": ";
}

// --- the sheet as a whole ---
inline constexpr const char* kMsgCueTooBig =
    "This cue sheet is larger than 1 MiB, so it is not read: a sheet holds only text.";
inline constexpr const char* kMsgCueNotText = "This cue sheet is not text.";
inline constexpr const char* kMsgCueNoTracks = "This cue sheet has no audio tracks.";
inline constexpr const char* kMsgCueLineTooLong =
    "This line is longer than 4096 bytes: a cue sheet's lines are short.";
inline constexpr const char* kMsgCueTooManyCdTracks =
    "A CD holds at most 99 tracks, and this sheet of a CD gives more.";

// --- the lines ---
inline constexpr const char* kMsgCueFileSyntax = "FILE needs a file name and a type.";
inline constexpr const char* kMsgCueTrackSyntax =
    "TRACK needs a number from 1 up and a type, as in TRACK 01 AUDIO.";
inline constexpr const char* kMsgCueTrackBeforeFile = "A TRACK line must follow a FILE line.";
inline constexpr const char* kMsgCueIndexSyntax =
    "INDEX needs a number from 0 to 99 and a time mm:ss:ff, as in INDEX 01 00:00:00.";
inline constexpr const char* kMsgCueIndexBeforeTrack = "An INDEX line must follow a TRACK line.";
inline constexpr const char* kMsgCueGapSyntax = "%s needs a time mm:ss:ff, as in %s 00:02:00.";
inline constexpr const char* kMsgCueGapPlace =
    "PREGAP must come before the track's first INDEX, and POSTGAP after its last.";

// "INDEX 00 is out of order: a track's indexes rise one by one, from 00 or 01."
inline std::string cueIndexOrderText(uint32_t number) {
    return "INDEX " + std::string(number < 10 ? "0" : "") + std::to_string(number) +
           " is out of order: a track's indexes rise one by one, from 00 or 01.";
}

// "INDEX 03 at 00:01:74 comes before the index before it, at 00:02:00."
inline std::string cueIndexBackwardsText(const std::string& index, const std::string& at,
                                         const std::string& before) {
    return index + " at " + at + " comes before the index before it, at " + before + ".";
}

// "INDEX 01 at 75:00:00 lies past the end of Album.wav (74:12:30)."
inline std::string cueIndexPastEndText(const std::string& index, const std::string& at,
                                       const std::string& file, const std::string& length) {
    return index + " at " + at + " lies past the end of " + file + " (" + length + ").";
}

// "TRACK 02 has no INDEX 01, so nothing says where it starts."
inline std::string cueTrackWithoutStartText(uint32_t number) {
    return "TRACK " + std::string(number < 10 ? "0" : "") + std::to_string(number) +
           " has no INDEX 01, so nothing says where it starts.";
}

// "TRACK 01 after TRACK 02: track numbers rise from one track to the next."
inline std::string cueTrackOrderText(uint32_t number, uint32_t before) {
    auto two = [](uint32_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    return "TRACK " + two(number) + " after TRACK " + two(before) +
           (number == before ? ": a track number is given once."
                             : ": track numbers rise from one track to the next.");
}

// "Album.bin is a BINARY file: Morvane plays WAVE and FLAC files."
inline std::string cueFileTypeText(const std::string& file, const std::string& type) {
    return file + " is a" + (type == "AIFF" ? "n " : " ") + type +
           " file: Morvane plays WAVE and FLAC files.";
}

// "Album.flac does not say how long it is: its STREAMINFO gives no total..."
inline std::string cueFileLengthUnknownText(const std::string& file) {
    return file +
           " does not say how long it is (its STREAMINFO gives no total of samples), so its "
           "tracks cannot be cut from it.";
}

// Said once for a sheet with data tracks: "Left out, as they are not audio:
// track 2 (MODE1/2352)."; `tracks` lists them.
inline std::string cueLeftOutText(const std::string& tracks) {
    return "Left out, as they are not audio: " + tracks + ".";
}

// --check's line for one track of a sheet: "track 03: Title — Performer;
// start 04:10.30, sample 11042640; length 03:20.00, 8820000 samples", the
// start in its file. Number 0 is the audio before track 1. Without a title
// or a performer those parts are left out; "; cannot play" ends the line of
// a track with frames of a file that cannot play.
// "track 03: Title — Performer", as a listing and morvane-play name a track.
inline std::string cueTrackNameText(uint32_t number, const std::string& title,
                                    const std::string& performer) {
    std::string text = "track " + std::string(number < 10 ? "0" : "") + std::to_string(number);
    text += number == 0 ? " (before track 1)" : "";
    if (!title.empty() || !performer.empty()) {
        text +=
            ": " + title + (title.empty() || performer.empty() ? "" : " \xE2\x80\x94 ") + performer;
    }
    return text;
}

inline std::string cueTrackListingText(uint32_t number, const std::string& title,
                                       const std::string& performer, const std::string& start,
                                       uint64_t startSample, const std::string& length,
                                       uint64_t lengthSamples, bool playable) {
    std::string text = cueTrackNameText(number, title, performer);
    text += "; start " + start + ", sample " + std::to_string(startSample) + "; length " + length +
            ", " + std::to_string(lengthSamples) + " samples";
    return text + (playable ? "" : "; cannot play");
}

}  // namespace morvane
