#pragma once

// Every text the program shows its user: the window's captions and labels,
// the About box, the file dialog's offer and the messages of the commands,
// the header reader and the streaming worker (morvane-play shows the same
// messages). Two things live elsewhere: each rate button's text is a column
// of the rate table (device/RateTable.h), and what the programs say on their
// command lines is in texts/ProgramTexts.h and texts/CommandLineTexts.h.
//
// The texts the Windows resource script needs are macros: it reads only the
// preprocessor's part of a header.

#include "texts/Version.h"

#define MORVANE_PRODUCT_NAME "Morvane"
#define MORVANE_ABOUT_MENU_TEXT "&About Morvane..."
#define MORVANE_DESCRIPTION "24-bit WAVE player for FX2LP"

#ifndef RC_INVOKED

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace morvane {

// --- the main window ---
inline constexpr const char* kWindowCaption = MORVANE_PRODUCT_NAME;
inline constexpr const char* kOpenFileText = "Open File";
inline constexpr const char* kPlayText = "Play";
inline constexpr const char* kStopText = "Stop";
// The button after Stop, and what it and the status line say while paused.
inline constexpr const char* kPauseText = "Pause";
inline constexpr const char* kResumeText = "Resume";
inline constexpr const char* kPausedText = "Paused";
// The time display's text until the player's state first replaces it.
inline constexpr const char* kTimeTemplateText = "00:00:00";
// The labels left of the coefficient fields, a0 to b2.
inline constexpr std::array<const char*, 5> kCoefficientLabels = {
    "a0:   0x", "a1:   0x", "a2:   0x", "b1:   0x", "b2:   0x"};
// The coefficients' names, a0 to b2, as morvane-play's messages give them.
inline constexpr std::array<const char*, 5> kCoefficientNames = {"a0", "a1", "a2", "b1", "b2"};

// The board status line when no board is on the bus.
inline constexpr const char* kMsgNoBoardAttached = "No FX2LP board attached";

// --- the About box and its menu item ---
inline constexpr const char* kAboutMenuText = MORVANE_ABOUT_MENU_TEXT;
// The settle time's item, beside About, and its box.
inline constexpr const char* kSettleMenuText = "&Settle Time...";
inline constexpr const char* kSettleCaption = "Settle Time";
inline constexpr const char* kSettleLabel =
    "Silence the board gets after each stream starts, before the audio,\n"
    "for a board that mutes or clicks as its rate changes (0 to 5000 ms):";
inline constexpr const char* kAboutCaption = "About " MORVANE_PRODUCT_NAME;
inline constexpr const char* kAboutVersionText =
    MORVANE_PRODUCT_NAME ", Version " MORVANE_VERSION_SHORT;
inline constexpr const char* kAboutLineText = MORVANE_DESCRIPTION;
inline constexpr const char* kOkText = "OK";

// --- the file dialog of Open File ---
// Whether a filter entry's `name` ends in its `patterns`, as "(*.a;*.b)".
template <std::size_t N>
constexpr bool filterNameLists(const char* name, const std::array<const char*, N>& patterns) {
    std::size_t end = 0;
    while (name[end] != '\0') {
        ++end;
    }
    std::size_t at = end;
    while (at > 0 && name[at - 1] != '(') {
        --at;
    }
    for (std::size_t i = 0; i < N; ++i) {
        for (const char* p = patterns[i]; *p != '\0'; ++p) {
            if (at >= end || name[at++] != *p) {
                return false;
            }
        }
        const char after = i + 1 < N ? ';' : ')';
        if (at >= end || name[at++] != after) {
            return false;
        }
    }
    return at == end && at > 0;
}
// The audio files the player streams, by their names: a folder's files of
// these join the list.
inline constexpr std::array<const char*, 2> kPlayableFilePatterns = {"*.wav", "*.flac"};
// The dialog offers those and DSD's .dff, which Open File then refuses with
// "This is not a AUDIO file!".
inline constexpr const char* kAudioFilterName = "AUDIO Files (*.wav;*.flac;*.dff)";
inline constexpr std::array<const char*, 3> kAudioFilePatterns = {
    kPlayableFilePatterns[0], kPlayableFilePatterns[1], "*.dff"};
// The M3U playlists, plain and UTF-8, whose lines name files.
inline constexpr std::array<const char*, 2> kM3uFilePatterns = {"*.m3u", "*.m3u8"};
// The dialog's second entry: the playlists a drop takes too, and cue sheets,
// which join as their tracks.
inline constexpr const char* kPlaylistFilterName = "Playlists (*.m3u;*.m3u8;*.cue)";
inline constexpr std::array<const char*, 3> kPlaylistFilePatterns = {kM3uFilePatterns[0],
                                                                     kM3uFilePatterns[1], "*.cue"};
static_assert(filterNameLists(kAudioFilterName, kAudioFilePatterns) &&
                  filterNameLists(kPlaylistFilterName, kPlaylistFilePatterns),
              "each filter entry's name lists its patterns");

// --- messages: Open File and Play ---
inline constexpr const char* kMsgCantOpenFile = "Can't open file %s, error = %u";
inline constexpr const char* kMsgNoDevice = "Cannot found FX2LP device.";
inline constexpr const char* kMsgNoBulkEndpoint =
    "The FX2LP device has no bulk OUT endpoint 0x02, so it cannot play.";
inline constexpr const char* kMsgCantStartWorker = "Cannot start the streaming thread.";
inline constexpr const char* kMsgPathTooLong =
    "The path of the chosen file is longer than %u characters, the most the path field "
    "holds, so it cannot be opened. Move or rename the file to give it a shorter path.";
inline constexpr const char* kMsgDeviceInUse = "The FX2LP device is in use by another program.";
inline constexpr const char* kMsgDeviceAccessDenied =
    "The FX2LP device is attached, but this user may not open it. Install the udev rule "
    "(see README), then unplug and replug the board.";
inline constexpr const char* kMsgDeviceNoDriver =
    "The FX2LP device is attached, but no WinUSB driver is bound to it. Bind WinUSB to the "
    "board, then unplug and replug it.";
inline constexpr const char* kMsgDeviceWontOpen =
    "The FX2LP device is attached, but cannot be opened: %s.";
inline constexpr const char* kMsgUsbStackFailed = "The USB layer could not be started: %s.";

// --- the board's USB link: each speed's name and bit rate, as the board
// list, the status line and the notice below give them ---
inline constexpr const char* kLowSpeedName = "low speed";
inline constexpr const char* kLowSpeedBitRate = "1.5 Mbit/s";
inline constexpr const char* kFullSpeedName = "full speed";
inline constexpr const char* kFullSpeedBitRate = "12 Mbit/s";
inline constexpr const char* kHighSpeedName = "high speed";
inline constexpr const char* kHighSpeedBitRate = "480 Mbit/s";
inline constexpr const char* kSuperSpeedName = "super speed";
inline constexpr const char* kSuperSpeedBitRate = "5 Gbit/s or more";
// A notice after Open File when the link cannot carry the selected rate: the
// link's speed with its bit rate, then the rate's label (linkTooSlowText).
inline constexpr const char* kMsgLinkTooSlow = "The board is connected at %s, too slow for ";
inline constexpr const char* kMsgLinkTooSlowAdvice =
    ": connect it to a USB 2.0 port directly, not through a USB 1.1 hub.";

// --- messages: the WAVE header reader, in the order of its checks ---
inline constexpr const char* kMsgNotAudio = "This is not a AUDIO file!";
inline constexpr const char* kMsgNotWave = "This file is not a WAVE data.";
inline constexpr const char* kMsgNotPcm = "This file is not a PCM data!";
inline constexpr const char* kMsgNotStereo = "This file is not a STEREO data!";
inline constexpr const char* kMsgNot24Bit = "Wave file must be 24bit!";
inline constexpr const char* kMsgRateError = "Sample rate error!";

// --- messages: the FLAC reader, beside the WAVE reader's texts above ---
// Channels other than 2 give kMsgNotStereo and a rate over 192000 Hz
// kMsgRateError, as for WAVE; these are FLAC's own. The bits, then the file.
inline constexpr const char* kMsgFlacTooManyBits =
    "This FLAC file holds %u-bit samples: the board takes samples of at most 24 bits.";
inline constexpr const char* kMsgFlacDamaged =
    "%s is a damaged FLAC file: its stream information (STREAMINFO) cannot be read.";

// --- messages: Open File's note on a refused file in the extensible form ---
// "This file holds <bits>-bit <channels> PCM ...", channels as "mono",
// "stereo" or "<n>-channel".
inline constexpr const char* kMsgExtensiblePcm =
    "This file holds %u-bit %s PCM in the extensible WAVE format, as sox and ffmpeg write it.";
// Followed by the file and the converted copy, each quoted for the shell.
inline constexpr const char* kMsgConvertWithSox = " Convert it with: sox ";
inline constexpr const char* kMsgConvertToPcm = " -t wavpcm ";
inline constexpr const char* kMonoText = "mono";
inline constexpr const char* kStereoText = "stereo";
inline constexpr const char* kChannelsText = "-channel";  // after the count

// After "Wave file must be 24bit!" for 16-bit stereo PCM: a lossless way to
// play it, followed by the file quoted for the shell. flac writes the copy
// beside it, its extension replaced by ".flac".
inline constexpr const char* kMsgConvertWithFlac =
    "As FLAC it plays losslessly, shifted to 24 bits. Make a FLAC copy with: flac ";

// --- messages: morvane-play, about a file it cannot play ---
inline constexpr const char* kMsgNeedsSeekableFile =
    "Can't play %s: it is a pipe or another stream, and the player needs a file it can "
    "seek in. Save it to a file and give that file.";
inline constexpr const char* kMsgNoFormatChunk =
    "This file has no \"fmt \" chunk, so nothing says how its samples are laid out.";
inline constexpr const char* kMsgNoDataChunk =
    "This file has no \"data\" chunk: there is nothing to play.";
// A file of a run that passes its checks again at its turn, but now selects
// another rate button than the run plays at.
inline constexpr const char* kMsgRateChangedAtTurn =
    "Can't play %s with the files before it: it has changed since it was checked, and now "
    "needs another rate button.";
// The data offset, then the file's size.
inline constexpr const char* kMsgDataPastEnd =
    "The data offset %u lies past the end of the file (%s bytes): a chunk's size runs beyond it.";

// --- the window's list of files to play ---
// Heads the one message box that names each file of a list that failed its
// checks, its messages after its name.
inline constexpr const char* kMsgQueueFailures = "These files cannot be played:";
// After the failed files a box names: "and 99988 more".
inline std::string andMoreFailuresText(size_t more) {
    return "and " + std::to_string(more) + " more";
}
// The progress box while a long list's files are checked.
inline constexpr const char* kCheckingFilesText = "Checking the files...";
// A playlist whose bytes are not text.
inline constexpr const char* kMsgPlaylistNotText = "%s is not a playlist: it is not text.";
// A run too small to fill the ring, in a list that goes on after it.
inline constexpr const char* kMsgRunTooSmall = "File is too small.";
// The status line while a list plays: "Playing 2 of 12: NAME".
inline std::string playingText(size_t number, size_t count, const std::string& name) {
    return "Playing " + std::to_string(number) + " of " + std::to_string(count) + ": " + name;
}
// The same while the stream is paused: "Paused: 2 of 12: NAME".
inline std::string pausedInListText(size_t number, size_t count, const std::string& name) {
    return std::string(kPausedText) + ": " + std::to_string(number) + " of " +
           std::to_string(count) + ": " + name;
}
// The status line once a list has played: "12 files: 11 reached the board
// bit-exact, 1 damaged (03 - x.flac)". Each part is a kind of verdict, its count and the
// files it names.
inline constexpr const char* kSummaryBitExact = "reached the board bit-exact";
inline constexpr const char* kSummaryDamaged = "damaged";
inline constexpr const char* kSummaryLeftOut = "left out";
struct SummaryPart {
    const char* phrase;
    size_t count;
    std::vector<std::string> names;
};
inline std::string listSummaryText(size_t files, const std::vector<SummaryPart>& parts) {
    std::string text = std::to_string(files) + " files";
    if (parts.empty()) {
        return text + " played";
    }
    const char* between = ": ";
    for (const SummaryPart& part : parts) {
        text += between + std::to_string(part.count) + " " + part.phrase;
        between = ", ";
        if (!part.names.empty()) {
            std::string names;
            for (const std::string& name : part.names) {
                names += (names.empty() ? "" : ", ") + name;
            }
            text += " (" + names + ")";
        }
    }
    return text;
}

// --- messages: the streaming worker ---
// Written to standard output, not shown in a box, before the process ends.
inline constexpr const char* kMsgFileTooSmall = "File is too small.\n";
inline constexpr const char* kMsgCantReadFile = "Can't read file %s, error = %u";
inline constexpr const char* kMsgDeviceLost = "The FX2LP device was disconnected during playback.";
inline constexpr const char* kMsgDeviceNotResponding =
    "The FX2LP device stopped taking data, so playback was ended.";
inline constexpr const char* kMsgOutOfMemory = "Not enough memory to play this file.";
// A notice at the stream's end: the times the board ran out of data.
// The status line while a stream's first block waits for the file.
inline constexpr const char* kMsgWaitingForFile = "Waiting for the file...";
inline constexpr const char* kMsgGapsCount = "Playback was interrupted %u ";
inline constexpr const char* kMsgGapsTime = " (%s in all)";
inline constexpr const char* kMsgGapsFromFile = " because the file could not be read fast enough";

// Fills the one %s and the one %u of a message pattern.
inline std::string formatMessage(const char* pattern, const std::string& text, uint32_t number) {
    std::string out;
    for (const char* p = pattern; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += text;
            ++p;
        } else if (p[0] == '%' && p[1] == 'u') {
            out += std::to_string(number);
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// A length of silence or damage as people read it: "1.3 s" in tenths of a
// second, with a point in any locale; under a tenth, where that would say
// "0.0 s" or round 60 ms up to twice its length, "43 ms"; under a
// millisecond, "under 1 ms".
inline std::string shortDurationText(uint64_t milliseconds) {
    if (milliseconds == 0) {
        return "under 1 ms";
    }
    if (milliseconds < 100) {
        return std::to_string(milliseconds) + " ms";
    }
    const uint64_t tenths = (milliseconds + 50) / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

// "Playback was interrupted 2 times (1.3 s in all) because the file could not
// be read fast enough." `fromFile` gives the reason when the file was the
// cause of every gap.
inline std::string gapReportText(uint32_t gaps, uint64_t milliseconds, bool fromFile) {
    return formatMessage(kMsgGapsCount, "", gaps) + (gaps == 1 ? "time" : "times") +
           formatMessage(kMsgGapsTime, shortDurationText(milliseconds), 0) +
           (fromFile ? kMsgGapsFromFile : "") + ".";
}

// How a FLAC file played, said once at the end of its stream or by --verify.
inline constexpr const char* kMsgFlacBitExact =
    "%s played bit-exact: the decoded audio matches the file's MD5 signature.";
inline constexpr const char* kMsgFlacUnverifiable =
    "%s has no MD5 signature: its decoded audio cannot be verified.";
inline constexpr const char* kMsgFlacSignatureMismatch =
    "%s is damaged: its decoded audio does not match the file's MD5 signature.";

// Whether the board took a file as it is, said once it has taken the whole
// file, in place of the decoding's bit-exact sentence. A FLAC file is held
// against its MD5 signature, a WAVE file against its data chunk as read.
inline constexpr const char* kMsgReachedBoardFlac =
    "%s reached the board bit-exact: the audio the board took matches the file's MD5 "
    "signature.";
inline constexpr const char* kMsgReachedBoardWave =
    "%s reached the board bit-exact: the audio the board took is the file's data, byte for "
    "byte.";

// "x.flac did not reach the board exact: from 12.3 s on, the audio the board
// took differs from the file's." The time is where the first differing block
// begins in the file, with a point in any locale, as in the gap report.
inline std::string notReachedText(const std::string& file, uint64_t tenthsOfSeconds) {
    return file + " did not reach the board exact: from " + std::to_string(tenthsOfSeconds / 10) +
           "." + std::to_string(tenthsOfSeconds % 10) +
           " s on, the audio the board took differs from the file's.";
}

// The way the audio takes, said as each stream starts: "Signal path: FLAC
// 16-bit 44.1 kHz > 24-bit, zero low bits > 44.1k > 04b4:1004 bus 1 port
// 1.4, high speed > coefficients 3FFFFFFF,0,0,0,0 (default)". The file's
// format, what the board gets, the rate button, the board and the
// coefficients.
inline std::string signalPathText(const std::string& format, const std::string& boardGets,
                                  const std::string& rate, const std::string& board,
                                  const std::string& coefficients) {
    return "Signal path: " + format + " > " + boardGets + " > " + rate + " > " + board +
           " > coefficients " + coefficients;
}
inline constexpr const char* kBoardGetsShifted = "24-bit, zero low bits";
inline constexpr const char* kBoardGetsUnchanged = "24-bit, unchanged";
inline constexpr const char* kDefaultCoefficientsNote = " (default)";

// --verify's word for a file whose decoded audio matches its signature.
inline constexpr const char* kMsgFlacVerified =
    "%s is bit-exact: its decoded audio matches the file's MD5 signature.";

// --verify's word for an intact file the board cannot take; the reasons
// follow apart, in Open File's words.
inline constexpr const char* kMsgFlacIntact =
    "%s is intact: its decoded audio matches the file's MD5 signature.";

// A rate in kHz as people write it: 44100 gives "44.1", 96000 "96".
inline std::string kiloHertzText(uint32_t hz) {
    std::string text = std::to_string(hz / 1000);
    std::string fraction = std::to_string(hz % 1000 + 1000).substr(1);
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.pop_back();
    }
    return fraction.empty() ? text : text + "." + fraction;
}

// A FLAC file's format: "FLAC, 16-bit, 44.1 kHz".
inline std::string flacFileFormatText(uint32_t bitsPerSample, uint32_t hz) {
    return "FLAC, " + std::to_string(bitsPerSample) + "-bit, " + kiloHertzText(hz) + " kHz";
}

// A FLAC file's format and what the board gets of it: "FLAC, 16-bit,
// 44.1 kHz: sent as 24-bit with zero low bits", or "... sent unchanged" for
// 24-bit samples.
inline std::string flacFormatText(uint32_t bitsPerSample, uint32_t hz) {
    return flacFileFormatText(bitsPerSample, hz) + ": " +
           (bitsPerSample == 24 ? "sent unchanged" : "sent as 24-bit with zero low bits");
}

// "x.flac is damaged: 3 frames (0.2 s in all) could not be decoded.", the
// time as in the gap report; with no frame damaged, the signature's sentence.
inline std::string flacDamageText(const std::string& file, uint64_t frames, uint64_t milliseconds) {
    if (frames == 0) {
        return formatMessage(kMsgFlacSignatureMismatch, file, 0);
    }
    return file + " is damaged: " + std::to_string(frames) + (frames == 1 ? " frame" : " frames") +
           formatMessage(kMsgGapsTime, shortDurationText(milliseconds), 0) +
           " could not be decoded.";
}

// A FLAC file whose frames go on past the total samples its STREAMINFO
// gives: the board gets the stated length, and the rest is told.
// "x.flac is damaged: its frames hold 15.0 s of audio past the length ...";
// with `file` "", the sentence that follows flacDamageText's.
inline std::string flacPastTotalText(const std::string& file, uint64_t milliseconds) {
    const std::string rest =
        " of audio past the length its stream information (STREAMINFO) "
        "gives, and that audio was not played.";
    if (file.empty()) {
        return "Its frames also hold " + shortDurationText(milliseconds) + rest;
    }
    return file + " is damaged: its frames hold " + shortDurationText(milliseconds) + rest;
}

// Where a board sits on the bus. `id` is "04b4:1004", `ports` the port path
// from the root hub down ("1.4", or "" when the bus gives none).
//
// The status line: "FX2LP board 04b4:1004 on bus 1 port 1.4", then
// " (full speed)" when `slowSpeed`, the name of a link slower than high
// speed, is not "".
inline std::string boardStatusLineText(const std::string& id, unsigned bus,
                                       const std::string& ports, const std::string& slowSpeed) {
    return "FX2LP board " + id + " on bus " + std::to_string(bus) +
           (ports.empty() ? "" : " port " + ports) +
           (slowSpeed.empty() ? "" : " (" + slowSpeed + ")");
}

// morvane-play --list's line: "04b4:1004 bus 001 port 1.4 address 007, high
// speed (480 Mbit/s)", with `speed` (the speed and its bit rate) only when it
// is not "".
inline std::string boardListText(const std::string& id, unsigned bus, const std::string& ports,
                                 unsigned address, const std::string& speed) {
    auto threeDigits = [](unsigned n) {
        const std::string digits = std::to_string(n);
        return std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
    };
    return id + " bus " + threeDigits(bus) + (ports.empty() ? "" : " port " + ports) + " address " +
           threeDigits(address) + (speed.empty() ? "" : ", " + speed);
}

// "The board is connected at full speed (12 Mbit/s), too slow for 192k: ..."
inline std::string linkTooSlowText(const std::string& speed, const std::string& rateLabel) {
    return formatMessage(kMsgLinkTooSlow, speed, 0) + rateLabel + kMsgLinkTooSlowAdvice;
}

}  // namespace morvane

#endif  // RC_INVOKED
