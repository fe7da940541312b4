#pragma once

// The texts of morvane-play of its own, beside the window's: command-line
// errors and warnings in the GNU tools' words, and what --check and --list
// add to the window's messages.

#include <cstddef>
#include <cstdint>
#include <string>

namespace morvane {

// --- with several files, each is named ahead of what is said of it ---
inline std::string fileNameLine(const std::string& path) {
    return "file: " + path + "\n";
}

// --- the progress line, after the time, while the stream is paused ---
inline constexpr const char* kProgressPaused = "paused";

// --- the command line ---
inline std::string unrecognizedOptionText(const std::string& name) {
    return "unrecognized option '--" + name + "'";
}
// `candidates`: " '--a' '--b'".
inline std::string ambiguousOptionText(const std::string& name, const std::string& candidates) {
    return "option '--" + name + "' is ambiguous; possibilities:" + candidates;
}
inline std::string optionTakesNoValueText(const std::string& option) {
    return "option '" + option + "' doesn't allow an argument";
}
inline std::string optionNeedsValueText(const std::string& option) {
    return "option '" + option + "' requires an argument";
}
inline std::string invalidShortOptionText(const std::string& letters) {
    return "invalid option -- '" + letters + "'";
}
inline std::string invalidRateText(const std::string& value, const std::string& choices) {
    return "invalid rate '" + value + "' for --rate; choose one of " + choices;
}
inline std::string invalidTracksText(const std::string& value) {
    return "invalid track list '" + value +
           "' for --tracks; give track numbers and ranges separated by commas, e.g. 2-5,7";
}
inline std::string invalidSettleText(const std::string& value, unsigned limit) {
    return "invalid time '" + value + "' for --settle; give 0 to " + std::to_string(limit) +
           " milliseconds";
}
inline std::string coefficientCountText(size_t count, const std::string& value) {
    return "--coef takes five values A0,A1,A2,B1,B2 separated by commas, not " +
           std::to_string(count) + " in '" + value + "'";
}
inline std::string coefficientTooLongText(const std::string& name, const std::string& field,
                                          size_t limit) {
    return "coefficient " + name + " '" + field + "' is longer than the field's " +
           std::to_string(limit) + " characters";
}
inline std::string coefficientTrailingText(const std::string& name, const std::string& field,
                                           const std::string& sent) {
    return "coefficient " + name + " '" + field +
           "' has characters after its hexadecimal digits; they are ignored, as the window "
           "ignores them, and the board gets " +
           sent;
}
inline constexpr const char* kMsgCheckWithList = "--check and --list cannot be used together";
inline constexpr const char* kMsgVerifyWithCheck = "--verify and --check cannot be used together";
inline constexpr const char* kMsgVerifyWithList = "--verify and --list cannot be used together";
inline std::string listTakesNoFileText(const std::string& file) {
    return "--list takes no FILE, but '" + file + "' was given";
}
inline constexpr const char* kMsgMissingFile = "missing FILE to play";

// --- --check: what the stream's start would decide ---
inline std::string tooSmallDetailText(uint64_t bytesFromData, int blocks, uint32_t blockSize) {
    return "File is too small. From the data offset on it holds " + std::to_string(bytesFromData) +
           " bytes, and Play needs more than " + std::to_string(blocks) + " blocks of " +
           std::to_string(blockSize) + " bytes.";
}

// --- --verify: a file that is no FLAC file has no signature to check ---
inline constexpr const char* kMsgVerifyNotFlac =
    "%s is not a FLAC file: there is nothing to verify.";

// --- --list: after a board's place on the bus, why the player cannot have it ---
inline constexpr const char* kListInUse = " (in use by another program)";
inline constexpr const char* kListAccessDenied =
    " (cannot open: permission denied; install the udev rule, see README)";
inline constexpr const char* kListNoDriver =
    " (cannot open: no WinUSB driver bound; bind WinUSB to the board)";
inline std::string listCannotOpenText(const std::string& error) {
    return " (cannot open: " + error + ")";
}

}  // namespace morvane
